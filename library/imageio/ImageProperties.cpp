/*
 * Gathers an image file's size, orientation, colour facts and metadata into one QVariantMap, where
 * groups such as "{TIFF}" and "{Exif}" hold the tags under ImageIO's names. The format, told by
 * the first bytes, picks the path: HEIF goes through libheif, other files through Exiv2 and then,
 * for JPEG, PNG and TIFF, their own header. Files with a camera RAW extension are also opened with
 * LibRaw, whose size and orientation replace the earlier ones. The steps share one map and later
 * ones fill or overwrite what is there, so their order matters.
 */
#include "imageio/ImageProperties.h"

#include "imageio/ColorProfile.h"
#include "imageio/Exiv2Support.h"
#include "imageio/HeifCodec.h"
#include "imageio/ImageFormat.h"
#include "imageio/IptcProperties.h"
#include "imageio/JpegCodec.h"
#include "imageio/TiffCodec.h"
#include "imageio/RawFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <libheif/heif.h>
#include <libraw/libraw.h>

#include <cmath>
#include <ctime>
#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale {

namespace {

// Exiv2's names of the EXIF sub-IFD tags and the names ImageIO gives them in "{Exif}".
const QHash<QString, QString>& exifNames() {
    // Built on first use and then kept. The table is also a filter: addExif drops a Photo tag that
    // has no entry here.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        for (const char* same :
             {"ExposureTime", "FNumber", "ExposureProgram", "ISOSpeedRatings", "DateTimeOriginal",
              "DateTimeDigitized", "ShutterSpeedValue", "ApertureValue", "BrightnessValue", "ExposureBiasValue",
              "MaxApertureValue", "SubjectDistance", "MeteringMode", "LightSource", "Flash", "FocalLength",
              "ColorSpace", "PixelXDimension", "PixelYDimension", "FocalPlaneXResolution",
              "FocalPlaneYResolution", "FocalPlaneResolutionUnit", "SensingMethod", "FileSource", "SceneType",
              "CustomRendered", "ExposureMode", "WhiteBalance", "DigitalZoomRatio", "SceneCaptureType",
              "GainControl", "Contrast", "Saturation", "Sharpness", "SubjectDistanceRange", "ImageUniqueID",
              "CameraOwnerName", "BodySerialNumber", "LensSpecification", "LensMake", "LensModel",
              "LensSerialNumber", "OffsetTime", "OffsetTimeOriginal", "OffsetTimeDigitized",
              "SensitivityType", "RecommendedExposureIndex", "ISOSpeed", "ExifVersion", "FlashpixVersion",
              "ComponentsConfiguration", "UserComment", "SubjectArea", "ExposureIndex", "Gamma",
              "CompositeImage"})
            n.insert(QString::fromLatin1(same), QString::fromLatin1(same));
        // These four are spelled differently on the two sides, so the key is Exiv2's name and the
        // value ImageIO's.
        n.insert("SubSecTime", "SubsecTime");
        n.insert("SubSecTimeOriginal", "SubsecTimeOriginal");
        n.insert("SubSecTimeDigitized", "SubsecTimeDigitized");
        n.insert("FocalLengthIn35mmFilm", "FocalLenIn35mmFilm");
        return n;
    }();
    return names;
}

// The Image tags let through to "{TIFF}". Tags on how pixels are stored, such as ImageWidth or
// BitsPerSample, are not among them; those facts come from the other readers.
const QSet<QString>& tiffNames() {
    static const QSet<QString> names = {"Make",    "Model",     "Orientation", "XResolution",   "YResolution",
                                        "ResolutionUnit", "Software", "DateTime", "Artist", "Copyright",
                                        "ImageDescription", "HostComputer"};
    return names;
}

// "{Exif}" tags ImageIO always gives as arrays.
const QSet<QString>& arrayTags() {
    // A numeric tag listed here stays a list even with a single value: one ISO of 400 comes out as
    // [400].
    static const QSet<QString> names = {"ISOSpeedRatings", "ExifVersion", "FlashpixVersion", "LensSpecification",
                                        "SubjectArea", "ComponentsConfiguration", "GPSVersion"};
    return names;
}

// The text ends at its first NUL, so padding and whatever follows it are dropped: "Canon\0\0"
// gives "Canon" and "A\0B" gives "A".
QString textOf(const Exiv2::Value& value) {
    std::string s = value.toString();
    while (!s.empty() && s.back() == '\0') s.pop_back();
    const auto nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return QString::fromUtf8(s.c_str());
}

// Rationals are divided here so that a zero denominator gives 0 and not an infinity: 1/250 gives
// 0.004 and 5/0 gives 0. The caller must keep i below the value's count.
double numberOf(const Exiv2::Value& value, long i) {
    const Exiv2::TypeId type = value.typeId();
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        const Exiv2::Rational r = value.toRational(i);
        return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
    }
    return double(value.toFloat(i));
}

bool isIntegerType(Exiv2::TypeId type) {
    return type == Exiv2::unsignedByte || type == Exiv2::unsignedShort || type == Exiv2::unsignedLong ||
           type == Exiv2::signedByte || type == Exiv2::signedShort || type == Exiv2::signedLong;
}

bool isNumberType(Exiv2::TypeId type) {
    return isIntegerType(type) || type == Exiv2::unsignedRational || type == Exiv2::signedRational ||
           type == Exiv2::tiffFloat || type == Exiv2::tiffDouble;
}

// One tag's value the way ImageIO gives it, or an invalid QVariant when it has no sensible form.
QVariant variantOf(const Exiv2::Exifdatum& datum, const QString& name) {
    const Exiv2::Value& value = datum.value();
    const Exiv2::TypeId type = value.typeId();
    const long count = value.count();
    if (type == Exiv2::asciiString) return textOf(value);
    if (name == "UserComment" || name == "ProcessingMethod") {
        QString text = QString::fromUtf8(datum.print().c_str());
        // The printed text may begin with its character set, which goes together with the first
        // space: "charset=Ascii Hello" becomes "Hello".
        if (text.startsWith("charset=")) text = text.section(' ', 1);
        return text.trimmed();
    }
    if (name == "ExifVersion" || name == "FlashpixVersion") {
        // Four digit characters "0231" become [2, 3, 1] as ImageIO gives them.
        const QString digits = QString::fromLatin1(reinterpret_cast<const char*>(value.toString().c_str()));
        QVariantList list;
        std::string raw(std::size_t(value.size()), '\0');
        // The bytes are copied raw because Exif stores these tags as undefined bytes, whose text
        // form in Exiv2 is a row of numbers and not the characters.
        value.copy(reinterpret_cast<Exiv2::byte*>(raw.data()), Exiv2::littleEndian);
        QString version = QString::fromLatin1(raw.c_str(), int(raw.size()));
        if (version.size() == 4) {
            list << version.mid(0, 2).toInt() << version.mid(2, 1).toInt();
            // A zero last digit is left out, but a zero third digit is kept: "0230" gives [2, 3]
            // and "0100" gives [1, 0].
            if (version.mid(3, 1).toInt() != 0) list << version.mid(3, 1).toInt();
            return list;
        }
        return {};
    }
    if (!isNumberType(type) || count <= 0) return {};
    // Numbers that are no numbers (NaN, infinities) never leave the reader: readers downstream cast them.
    if (count == 1 && !arrayTags().contains(name)) {
        if (isIntegerType(type)) return QVariant::fromValue(int(value.toLong(0)));
        const double number = numberOf(value, 0);
        return std::isfinite(number) ? QVariant(number) : QVariant();
    }
    QVariantList list;
    // At most 64 values are taken, which bounds the list for a tag with a huge count. One value
    // that isn't finite drops the whole tag, since leaving out just that one would shift the
    // places of the rest.
    for (long i = 0; i < count && i < 64; ++i) {
        if (isIntegerType(type)) list << QVariant::fromValue(int(value.toLong(i)));
        else if (const double number = numberOf(value, i); std::isfinite(number)) list << number;
        else return {};
    }
    return list;
}

// Takes up to three parts, each worth a sixtieth of the one before: 48, 51, 30 gives 48 + 51/60 +
// 30/3600 = 48.8583. Fewer parts work too, 48.5 alone giving 48.5. The hemisphere isn't applied
// here; it stays in its own Ref tag.
double degreesOf(const Exiv2::Value& value) {
    double degrees = 0, scale = 1;
    for (long i = 0; i < value.count() && i < 3; ++i) {
        degrees += numberOf(value, i) / scale;
        scale *= 60;
    }
    return degrees;
}

// Sorts the tags by Exiv2's group name and stores each map that isn't empty, replacing a group of
// that name already in the properties. Groups other than Image, Photo and GPSInfo, maker notes
// among them, are passed over.
void addExif(QVariantMap& properties, const Exiv2::ExifData& exif) {
    QVariantMap tiff, exifDict, gps, aux;
    for (const auto& datum : exif) {
        const QString group = QString::fromLatin1(datum.groupName().c_str());
        const QString tag = QString::fromLatin1(datum.tagName().c_str());
        if (group == "Image") {
            if (!tiffNames().contains(tag)) continue;
            const QVariant v = variantOf(datum, tag);
            if (v.isValid()) tiff.insert(tag, v);
        } else if (group == "Photo") {
            const auto name = exifNames().constFind(tag);
            if (name == exifNames().constEnd()) continue;
            const QVariant v = variantOf(datum, *name);
            if (v.isValid()) exifDict.insert(*name, v);
        } else if (group == "GPSInfo") {
            // GPSLatitude becomes Latitude, but GPSVersionID ends as GPSVersion, the name that
            // arrayTags knows.
            QString name = tag.startsWith("GPS") ? tag.mid(3) : tag;
            if (name == "VersionID") name = "GPSVersion";
            // Coordinates never go on to variantOf, which would give them as a list of their parts
            // and not as one number of degrees.
            if (name == "Latitude" || name == "Longitude" || name == "DestLatitude" || name == "DestLongitude") {
                if (datum.count() >= 1 && isNumberType(datum.typeId()))
                    if (const double degrees = degreesOf(datum.value()); std::isfinite(degrees))
                        gps.insert(name, degrees);
                continue;
            }
            if (name == "TimeStamp") {
                // Hours, minutes and seconds of the day; anything else (1e30, NaN) is no time at all.
                if (datum.count() >= 3 && isNumberType(datum.typeId())) {
                    const double h = numberOf(datum.value(), 0), m = numberOf(datum.value(), 1),
                                 s = numberOf(datum.value(), 2);
                    // NaN fails here because every comparison with it is false. Seconds may reach
                    // 60 for a leap second; 14, 5 and 9.5 give "14:05:09.50".
                    if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61)
                        gps.insert(name, QString::asprintf("%02d:%02d:%05.2f", int(h), int(m), s));
                }
                continue;
            }
            const QVariant v = variantOf(datum, name);
            if (v.isValid()) gps.insert(name, v);
        }
    }
    // Lens and serial numbers as the file names them. A lens is only ever the file's own LensModel text:
    // maker-note lens ids map one number to many lenses, and a guess is worse than no lens.
    if (exifDict.contains("LensModel")) aux.insert("LensModel", exifDict.value("LensModel"));
    if (exifDict.contains("LensSpecification")) aux.insert("LensInfo", exifDict.value("LensSpecification"));
    if (exifDict.contains("BodySerialNumber")) aux.insert("SerialNumber", exifDict.value("BodySerialNumber"));
    if (exifDict.contains("LensSerialNumber")) aux.insert("LensSerialNumber", exifDict.value("LensSerialNumber"));
    if (!tiff.isEmpty()) properties.insert("{TIFF}", tiff);
    if (!exifDict.isEmpty()) properties.insert("{Exif}", exifDict);
    if (!gps.isEmpty()) properties.insert("{GPS}", gps);
    if (!aux.isEmpty()) properties.insert("{ExifAux}", aux);
    if (tiff.contains("Orientation")) {
        // Only the eight values Exif defines reach the top level; another number stays in "{TIFF}"
        // alone.
        const int o = tiff.value("Orientation").toInt();
        if (o >= 1 && o <= 8) properties.insert("Orientation", o);
    }
    const double xres = tiff.value("XResolution").toDouble(), yres = tiff.value("YResolution").toDouble();
    // Unit 3 is the centimetre, so 118.11 pixels per centimetre become about 300 per inch. A
    // missing unit counts as 2, the inch.
    const double unit = tiff.value("ResolutionUnit", 2).toInt() == 3 ? 2.54 : 1.0;
    if (xres > 0 && yres > 0 && xres < 1e9 && yres < 1e9) {
        properties.insert("DPIWidth", xres * unit);
        properties.insert("DPIHeight", yres * unit);
    }
}

bool decodeExifBlock(const QByteArray& block, Exiv2::ExifData& exif) {
    // Accept "Exif\0\0" + TIFF, or TIFF directly; find the byte-order mark.
    int start = -1;
    // The Exif item of a HEIF file starts with a four-byte offset, often followed by "Exif\0\0",
    // which puts the mark at byte 10. Only the first 64 positions are tried, and the first match
    // wins.
    for (int i = 0; i + 4 <= block.size() && i < 64; ++i) {
        const QByteArray mark = block.mid(i, 4);
        if (mark == QByteArray("II*\0", 4) || mark == QByteArray("MM\0*", 4)) {
            start = i;
            break;
        }
    }
    if (start < 0) return false;
    try {
        // TIFF offsets count from the byte-order mark, so Exiv2 must get the data from there on
        // and not from the block's start.
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()) + start,
                                  std::uint32_t(block.size() - start));
        return true;
    } catch (...) {
        // Some tags may have been filled in by now; the caller must drop them on false, as
        // readHeif does.
        return false;
    }
}

// Owns the libheif context and, once fetched, the primary image's handle, which is released before
// the context. The comma expression has prepare() run before the context is made.
struct HeifReader {
    heif_context* context = (HeifCodec::prepare(), heif_context_alloc());
    heif_image_handle* handle = nullptr;
    ~HeifReader() {
        if (handle) heif_image_handle_release(handle);
        heif_context_free(context);
    }
};

void readHeif(const QString& path, QVariantMap& properties) {
    HeifReader reader;
    if (!reader.context) return;
    // The second call is made only when the first worked, since it needs the file's contents. If
    // either fails, nothing has been added to the map and the reader frees what it holds.
    if (heif_context_read_from_file(reader.context, QFile::encodeName(path).constData(), nullptr).code !=
            heif_error_Ok ||
        heif_context_get_primary_image_handle(reader.context, &reader.handle).code != heif_error_Ok)
        return;
    properties.insert("PixelWidth", heif_image_handle_get_width(reader.handle));
    properties.insert("PixelHeight", heif_image_handle_get_height(reader.handle));
    properties.insert("Depth", heif_image_handle_get_luma_bits_per_pixel(reader.handle));
    properties.insert("ColorModel", QStringLiteral("RGB"));
    if (heif_image_handle_has_alpha_channel(reader.handle)) properties.insert("HasAlpha", true);
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(reader.handle);
    // The limit keeps a damaged size from asking for huge memory and lets it fit an int. A profile
    // of 64 MiB or more is passed over, and the other properties are still read.
    if (iccSize > 0 && iccSize < (64u << 20)) {
        QByteArray icc(int(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(reader.handle, icc.data()).code == heif_error_Ok)
            if (const QString name = ColorProfile::description(icc); !name.isEmpty())
                properties.insert("ProfileName", name);
    }
    heif_item_id id = 0;
    // Room for one id is offered, so the first Exif block counts and further ones are ignored.
    if (heif_image_handle_get_list_of_metadata_block_IDs(reader.handle, "Exif", &id, 1) == 1) {
        const std::size_t size = heif_image_handle_get_metadata_size(reader.handle, id);
        if (size > 0 && size < (16u << 20)) {
            QByteArray block(int(size), Qt::Uninitialized);
            Exiv2::ExifData exif;
            if (heif_image_handle_get_metadata(reader.handle, id, block.data()).code == heif_error_Ok &&
                decodeExifBlock(block, exif))
                addExif(properties, exif);
        }
    }
    // The container's own rotation and mirroring are already in the upright size above.
    properties.remove("Orientation");
    // addExif wrote the Exif orientation in both places, so both must go: a reader that took it
    // from "{TIFF}" would turn an upright picture once more. toMap() gives a copy, which is why
    // the changed group is inserted again.
    if (properties.contains("{TIFF}")) {
        QVariantMap tiff = properties.value("{TIFF}").toMap();
        tiff.remove("Orientation");
        properties.insert("{TIFF}", tiff);
    }
}

QString exifDateOf(std::time_t t) {
    // Zero and negative times count as no date. The others are written in the machine's local time
    // zone.
    if (t <= 0) return {};
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyy:MM:dd HH:mm:ss");
}

// Zero counts as not read, and the upper limit keeps the ISO speed within an int when
// addRawMetadata rounds it.
bool usable(float v) {
    return std::isfinite(v) && v > 0 && v < 1e7f;
}

// Exposure time and f-number as LibRaw reads them from the file's exposure record.
void addRawExposure(const LibRaw& raw, QVariantMap& properties) {
    const auto& other = raw.imgdata.other;
    // Starts from the group already there, so the other tags Exiv2 read stay and only these two
    // are set.
    QVariantMap exif = properties.value("{Exif}").toMap();
    if (usable(other.shutter)) exif.insert("ExposureTime", double(other.shutter));
    if (usable(other.aperture)) exif.insert("FNumber", double(other.aperture));
    if (!exif.isEmpty()) properties.insert("{Exif}", exif);
}

// What LibRaw knows, for RAW files Exiv2 cannot read.
void addRawMetadata(const LibRaw& raw, QVariantMap& properties) {
    // Runs only when Exiv2 gave no complete result. A group written here replaces as a whole what
    // Exiv2 may have put in before it threw.
    const auto& id = raw.imgdata.idata;
    const auto& other = raw.imgdata.other;
    QVariantMap tiff, exif, gps;
    if (id.make[0]) tiff.insert("Make", QString::fromLatin1(id.make));
    if (id.model[0]) tiff.insert("Model", QString::fromLatin1(id.model));
    if (usable(other.iso_speed)) exif.insert("ISOSpeedRatings", QVariantList{int(std::lround(other.iso_speed))});
    if (usable(other.shutter)) exif.insert("ExposureTime", double(other.shutter));
    if (usable(other.aperture)) exif.insert("FNumber", double(other.aperture));
    if (usable(other.focal_len)) exif.insert("FocalLength", double(other.focal_len));
    if (const QString date = exifDateOf(other.timestamp); !date.isEmpty()) exif.insert("DateTimeOriginal", date);
    if (raw.imgdata.lens.Lens[0]) exif.insert("LensModel", QString::fromLatin1(raw.imgdata.lens.Lens).trimmed());
    if (other.parsed_gps.gpsparsed) {
        const auto& g = other.parsed_gps;
        const auto degrees = [](const float* dms) { return dms[0] + dms[1] / 60.0 + dms[2] / 3600.0; };
        const double latitude = degrees(g.latitude), longitude = degrees(g.longitude);
        if (std::isfinite(latitude) && std::isfinite(longitude)) {
            gps.insert("Latitude", latitude);
            // A missing reference letter falls back to north, and below to east.
            gps.insert("LatitudeRef", QString(QChar(g.latref ? g.latref : 'N')));
            gps.insert("Longitude", longitude);
            gps.insert("LongitudeRef", QString(QChar(g.longref ? g.longref : 'E')));
        }
        // An altitude of exactly 0 is taken as not recorded.
        if (g.altitude != 0 && std::isfinite(g.altitude)) gps.insert("Altitude", double(g.altitude));
    }
    if (!tiff.isEmpty()) properties.insert("{TIFF}", tiff);
    if (!exif.isEmpty()) properties.insert("{Exif}", exif);
    if (!gps.isEmpty()) properties.insert("{GPS}", gps);
}

// Bit depth, colour model and alpha from the file's own header.
void addPixelFormat(const QString& path, ImageFormat format, QVariantMap& properties) {
    if (format == ImageFormat::jpeg) {
        const auto info = JpegCodec::readFileInfo(path);
        if (!info) return;
        properties.insert("Depth", info->precision);
        properties.insert("ColorModel", info->components == 1 ? "Gray" : info->components == 4 ? "CMYK" : "RGB");
        // Exiv2 has run by now and its size is preferred; the header's own size only fills the gap
        // when Exiv2 gave none.
        if (!properties.contains("PixelWidth")) {
            properties.insert("PixelWidth", info->width);
            properties.insert("PixelHeight", info->height);
        }
    } else if (format == ImageFormat::png) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray head = file.read(33); // signature and the IHDR chunk
        if (head.size() < 33 || head.mid(12, 4) != "IHDR") return;
        // Eight signature bytes, the chunk's length and name, and four bytes each of width and
        // height put the depth at byte 24 and the colour type at 25. In the type, bit 2 means
        // colour and bit 4 alpha: type 6 is RGB with alpha, type 0 plain grey.
        const int depth = quint8(head[24]), type = quint8(head[25]);
        properties.insert("Depth", depth);
        properties.insert("ColorModel", (type & 2) ? "RGB" : "Gray");
        if (type & 4) properties.insert("HasAlpha", true);
    } else if (format == ImageFormat::tiff) {
        const auto info = TiffCodec::readInfo(path);
        if (!info) return;
        properties.insert("Depth", info->bitsPerSample);
        properties.insert("ColorModel", info->samplesPerPixel >= 3 ? "RGB" : "Gray");
        if (info->samplesPerPixel == 2 || info->samplesPerPixel == 4) properties.insert("HasAlpha", true);
        if (info->floating) properties.insert("IsFloat", true);
    }
}

QVariantMap readProperties(const QString& path) {
    QVariantMap properties;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0) return properties;
    const ImageFormat format = imageFormatOfFile(path);
    // Done before the paths part, because the HEIF one also decodes its Exif block with Exiv2.
    Exiv2Support::prepare();

    if (format == ImageFormat::heif) {
        readHeif(path, properties);
        return properties;
    }

    // These two steer the LibRaw step: without exivRead it supplies all the metadata it has, and
    // with ciff only the exposure.
    bool exivRead = false, ciff = false;
    try {
        auto image = Exiv2::ImageFactory::open(Exiv2Support::localPath(path));
        if (image.get()) {
            image->readMetadata();
            exivRead = true;
            addExif(properties, image->exifData());
            // Exiv2 makes up a CRW's exposure time and f-number from the shot-info record, which cameras
            // leave at zero for long exposures (a 5 s exposure reads 1 s). The file's own exposure record
            // is LibRaw's to read, below.
            ciff = image->imageType() == Exiv2::ImageType::crw;
            if (ciff && properties.contains("{Exif}")) {
                QVariantMap exif = properties.value("{Exif}").toMap();
                exif.remove("ExposureTime");
                exif.remove("FNumber");
                if (exif.isEmpty()) properties.remove("{Exif}");
                else properties.insert("{Exif}", exif);
            }
            if (const QVariantMap iptc = IptcProperties::group(image->iptcData()); !iptc.isEmpty())
                properties.insert("{IPTC}", iptc);
            if (image->pixelWidth() > 0 && image->pixelHeight() > 0) {
                properties.insert("PixelWidth", int(image->pixelWidth()));
                properties.insert("PixelHeight", int(image->pixelHeight()));
            }
            const Exiv2::DataBuf* icc = image->iccProfile();
            if (icc && icc->size_ > 0) {
                const QString name = ColorProfile::description(
                    QByteArray(reinterpret_cast<const char*>(icc->pData_), int(icc->size_)));
                if (!name.isEmpty()) properties.insert("ProfileName", name);
            }
        }
    } catch (...) {
        // What was inserted before the exception stays in the map; clearing the flag lets LibRaw's
        // metadata in.
        exivRead = false;
    }

    addPixelFormat(path, format, properties);
    // LibRaw only for files named as camera RAWs: its parsers are not for arbitrary input.
    if (!RawFile::hasRawExtension(path)) return properties;

    // TIFF-based RAW files (DNG, NEF, CR2, ARW ...) and every other RAW format: LibRaw decides the size
    // and orientation, since that is what the decoder will produce.
    RawFile raw;
    if (raw.open(path)) {
        properties.insert("PixelWidth", raw.width());
        properties.insert("PixelHeight", raw.height());
        properties.insert("Orientation", raw.orientation());
        // Replaces the depth that addPixelFormat may have taken from the header of a TIFF-based
        // RAW.
        properties.insert("Depth", 16);
        properties.insert("ColorModel", QStringLiteral("RGB"));
        if (!exivRead) addRawMetadata(raw.libraw(), properties);
        else if (ciff) addRawExposure(raw.libraw(), properties);
        // The group's orientation must agree with the top-level one, or readers of the two would
        // turn the picture differently. No group is made just to hold it.
        QVariantMap tiff = properties.value("{TIFF}").toMap();
        if (!tiff.isEmpty()) {
            tiff.insert("Orientation", raw.orientation());
            properties.insert("{TIFF}", tiff);
        }
        return properties;
    }
    // A RAW the decoder does not know (a newer camera) still tells its date, camera and place.
    return exivRead || format != ImageFormat::other ? properties : QVariantMap();
}

} // namespace

// The handler inside readProperties covers only the Exiv2 part; an exception from the HEIF path,
// the header readers or LibRaw's part ends here. What was gathered until then is lost, and the
// caller gets an empty map, the same as for a missing file.
QVariantMap readImageProperties(const QString& path) {
    try {
        return readProperties(path);
    } catch (...) {
        return {};
    }
}

} // namespace lumivale
