/*
 * Translates a map of image properties, grouped in dictionaries such as "{TIFF}" and "{Exif}",
 * into Exiv2 metadata and serialises it. For EXIF, each property becomes a key and a text that
 * Exiv2 parses into the tag's type; one that does not fit is dropped without affecting the others.
 * IPTC records are built elsewhere and only encoded here, as Photoshop resources, plain records or
 * XMP. The functions returning bytes build on the two returning Exiv2 containers, and use an empty
 * array both for nothing to write and for failure.
 */
#include "imageio/MetadataEncoder.h"

#include "imageio/IptcProperties.h"

#include <QStringList>
#include <cmath>
#include <mutex>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::MetadataEncoder {

namespace {

// The tag names whose ImageIO name differs from Exiv2's.
QString exifTagName(const QString& imageIO) {
    if (imageIO == "SubsecTime") return "SubSecTime";
    if (imageIO == "SubsecTimeOriginal") return "SubSecTimeOriginal";
    if (imageIO == "SubsecTimeDigitized") return "SubSecTimeDigitized";
    if (imageIO == "FocalLenIn35mmFilm") return "FocalLengthIn35mmFilm";
    return imageIO;
}

// Strings and booleans do not count even though QVariant could convert them, and neither do
// infinity and NaN, which numberText() could not round to an integer.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return std::isfinite(v.toDouble());
    default: return false;
    }
}

// Lets callers treat a single value as a list of one.
QVariantList elements(const QVariant& v) {
    if (v.typeId() == QMetaType::QVariantList) return v.toList();
    return {v};
}

// One number as the text Exiv2 reads for the tag's type.
std::string numberText(double d, Exiv2::TypeId type) {
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        // An empty text, here and below, means the number does not fit the type; put() then drops
        // the whole tag.
        const Exiv2::Rational r = Exiv2::floatToRationalCast(float(d));
        if (type == Exiv2::unsignedRational && (r.first < 0 || r.second <= 0)) return {};
        return std::to_string(r.first) + "/" + std::to_string(r.second);
    }
    // 17 significant digits are enough to restore any double exactly.
    if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) return QByteArray::number(d, 'g', 17).toStdString();
    const double rounded = std::round(d);
    // Bounds the value before the cast to long long, which is undefined for doubles out of its
    // range.
    if (std::fabs(rounded) > 4e9) return {};
    if ((type == Exiv2::unsignedShort || type == Exiv2::unsignedByte || type == Exiv2::unsignedLong ||
         type == Exiv2::undefined) &&
        rounded < 0)
        return {};
    return std::to_string(static_cast<long long>(rounded));
}

// A version list [2, 3, 1] as the four digit characters "0231".
std::string versionBytes(const QVariant& v) {
    const QVariantList list = v.toList();
    if (list.isEmpty()) return {};
    // Missing parts count as 0, so [2, 3] gives "0230". The clamps keep the result at four
    // characters.
    const int major = list.value(0).toInt(), minor = list.value(1).toInt(), patch = list.value(2).toInt();
    const QString digits = QString::asprintf("%02d%d%d", std::clamp(major, 0, 99), std::clamp(minor, 0, 9),
                                             std::clamp(patch, 0, 9));
    std::string bytes;
    // Exiv2 reads undefined bytes as decimal numbers separated by spaces, so "0231" is passed as
    // "48 50 51 49".
    for (QChar c : digits) bytes += (bytes.empty() ? "" : " ") + std::to_string(int(c.unicode()));
    return bytes;
}

// Sets one tag from a property value; silently skips what does not fit.
void put(Exiv2::ExifData& exif, const std::string& keyText, const QVariant& v) {
    // The key's constructor throws for a tag name Exiv2 does not know; catching it here costs only
    // this tag.
    try {
        const Exiv2::ExifKey key(keyText);
        const Exiv2::TypeId type = key.defaultTypeId();
        Exiv2::Value::AutoPtr value;
        std::string text;
        const std::string tag = key.tagName();
        // Tags with a text form of their own come before the general cases, which would treat
        // their values as plain numbers.
        if (tag == "ExifVersion" || tag == "FlashpixVersion") {
            value = Exiv2::Value::create(Exiv2::undefined);
            text = versionBytes(v);
        } else if (tag == "UserComment") {
            if (v.typeId() != QMetaType::QString) return;
            const QString comment = v.toString();
            value = Exiv2::Value::create(Exiv2::comment);
            bool ascii = true;
            // The charset prefix tells Exiv2 how to store the comment. One character outside ASCII
            // is enough to switch the whole text to Unicode.
            for (QChar c : comment) ascii = ascii && c.unicode() < 128;
            text = (ascii ? "charset=Ascii " : "charset=Unicode ") + comment.toStdString();
        } else if (type == Exiv2::asciiString) {
            if (v.typeId() != QMetaType::QString) return;
            value = Exiv2::Value::create(Exiv2::asciiString);
            text = v.toString().toStdString();
        } else {
            // A tag without a known default type is written as unsigned shorts.
            value = Exiv2::Value::create(type == Exiv2::invalidTypeId ? Exiv2::unsignedShort : type);
            for (const QVariant& e : elements(v)) {
                if (!isNumber(e)) return;
                const std::string one = numberText(e.toDouble(), value->typeId());
                // One unusable element drops the whole tag, since a shortened list would shift the
                // meaning of the values after it.
                if (one.empty()) return;
                // Exiv2 refuses a list with a trailing separator.
                text += (text.empty() ? "" : " ") + one;
            }
        }
        if (text.empty() || value->read(text) != 0) return;
        // add() does not replace an existing tag of the same key, so callers with two sources for
        // a tag must choose one beforehand.
        exif.add(key, value.get());
    } catch (...) {
        // Unknown tags and values Exiv2 refuses are left out.
    }
}

// Unsigned decimal degrees as degrees, minutes and seconds.
std::string degreesText(double degrees) {
    // The sign is lost here, as EXIF keeps the hemisphere in a separate reference tag. For
    // example, -33.8688 becomes 33 degrees, 52 minutes and 7.68 seconds, written "33/1 52/1
    // 76800/10000".
    degrees = std::fabs(degrees);
    const double d = std::floor(degrees);
    const double minutes = (degrees - d) * 60;
    const double m = std::floor(minutes);
    const long long s = std::llround((minutes - m) * 60 * 10000);
    return std::to_string(static_cast<long long>(d)) + "/1 " + std::to_string(static_cast<long long>(m)) + "/1 " +
           std::to_string(s) + "/10000";
}

// GPS names arrive without the "GPS" that Exiv2's tag names carry, so it is added to the key.
// Coordinates, time and version need their own conversion; other names, such as the reference
// letters, go through put().
void putGps(Exiv2::ExifData& exif, const QString& name, const QVariant& v) {
    const std::string prefix = "Exif.GPSInfo.GPS";
    try {
        if (name == "Latitude" || name == "Longitude" || name == "DestLatitude" || name == "DestLongitude") {
            if (!isNumber(v) || std::fabs(v.toDouble()) > 360) return;
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedRational);
            if (value->read(degreesText(v.toDouble())) == 0) exif.add(Exiv2::ExifKey(prefix + name.toStdString()), value.get());
            return;
        }
        if (name == "TimeStamp") {
            const QStringList parts = v.toString().split(u':');
            if (parts.size() != 3) return;
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedRational);
            // Seconds keep two decimals: "12:34:56.78" becomes "12/1 34/1 5678/100".
            const std::string text = parts[0].toStdString() + "/1 " + parts[1].toStdString() + "/1 " +
                                     std::to_string(std::llround(parts[2].toDouble() * 100)) + "/100";
            if (value->read(text) == 0) exif.add(Exiv2::ExifKey(prefix + "TimeStamp"), value.get());
            return;
        }
        // The one name that already has the prefix, and its tag is called GPSVersionID, so the
        // general key would not match.
        if (name == "GPSVersion") {
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedByte);
            std::string text;
            for (const QVariant& e : elements(v))
                text += (text.empty() ? "" : " ") + std::to_string(std::clamp(e.toInt(), 0, 255));
            if (value->read(text) == 0) exif.add(Exiv2::ExifKey(prefix + "VersionID"), value.get());
            return;
        }
    } catch (...) {
        return;
    }
    put(exif, prefix + name.toStdString(), v);
}

} // namespace

Exiv2::ExifData exifData(const QVariantMap& properties) {
    Exiv2Support::prepare();
    Exiv2::ExifData exif;
    const QVariantMap tiff = properties.value("{TIFF}").toMap();
    for (auto it = tiff.constBegin(); it != tiff.constEnd(); ++it)
        put(exif, "Exif.Image." + it.key().toStdString(), it.value());
    // The orientation inside "{TIFF}" wins over the top-level one; adding both would leave two
    // entries for the same tag.
    if (properties.contains("Orientation") && !tiff.contains("Orientation"))
        put(exif, "Exif.Image.Orientation", properties.value("Orientation"));
    const QVariantMap dict = properties.value("{Exif}").toMap();
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it)
        put(exif, "Exif.Photo." + exifTagName(it.key()).toStdString(), it.value());
    const QVariantMap aux = properties.value("{ExifAux}").toMap();
    const std::pair<const char*, const char*> auxTags[] = {{"LensModel", "LensModel"},
                                                           {"LensInfo", "LensSpecification"},
                                                           {"SerialNumber", "BodySerialNumber"},
                                                           {"LensSerialNumber", "LensSerialNumber"}};
    // These values only fill gaps: a tag already present in "{Exif}" under its EXIF name is kept,
    // which also avoids duplicates.
    for (const auto& [from, to] : auxTags)
        if (aux.contains(from) && !dict.contains(to)) put(exif, std::string("Exif.Photo.") + to, aux.value(from));
    const QVariantMap gps = properties.value("{GPS}").toMap();
    for (auto it = gps.constBegin(); it != gps.constEnd(); ++it) putGps(exif, it.key(), it.value());
    exif.sortByKey();
    return exif;
}

Exiv2::IptcData iptcData(const QVariantMap& properties) {
    Exiv2Support::prepare();
    return IptcProperties::records(properties.value("{IPTC}").toMap());
}

// The block is little-endian and begins with the TIFF header, without the "Exif" identifier that a
// JPEG segment puts before it.
QByteArray exifBlock(const QVariantMap& properties) {
    const Exiv2::ExifData exif = exifData(properties);
    if (exif.empty()) return {};
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (...) {
        return {};
    }
}

namespace {

// The IPTC records encoded one way or another; empty when there are none or Exiv2 refuses them.
template <class Encode>
QByteArray encodedIptc(const QVariantMap& properties, Encode encode) {
    // Encode takes the records and returns an Exiv2 buffer. Its bytes are copied into the result
    // because the buffer is freed on return.
    const Exiv2::IptcData iptc = iptcData(properties);
    if (iptc.empty()) return {};
    try {
        const Exiv2::DataBuf bytes = encode(iptc);
        return QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
    } catch (...) {
        return {};
    }
}

} // namespace

QByteArray photoshopIptc(const QVariantMap& properties) {
    // The null pointer and zero length mean there is no existing resource block to merge into, so
    // the result holds just the IPTC resource.
    return encodedIptc(properties, [](const Exiv2::IptcData& iptc) { return Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc); });
}

QByteArray iptcRecords(const QVariantMap& properties) {
    return encodedIptc(properties, [](const Exiv2::IptcData& iptc) { return Exiv2::IptcParser::encode(iptc); });
}

QByteArray iptcAsXmp(const QVariantMap& properties) {
    const Exiv2::IptcData iptc = iptcData(properties);
    if (iptc.empty()) return {};
    // The XMP toolkit was initialised without locks: one conversion at a time.
    static std::mutex xmpLock;
    // Taken before the XmpData is created, so it is held through conversion, encoding and the
    // destruction of that object.
    const std::lock_guard lock(xmpLock);
    try {
        Exiv2::XmpData xmp;
        Exiv2::copyIptcToXmp(iptc, xmp, "UTF-8");
        std::string packet;
        // Records without an XMP counterpart can leave nothing to encode, which gives an empty
        // result rather than an empty packet.
        if (xmp.empty() || Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0) return {};
        return QByteArray::fromStdString(packet);
    } catch (...) {
        return {};
    }
}

} // namespace lumivale::MetadataEncoder
