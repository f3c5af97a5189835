/*
 * Maps the export choices to stored text, labels and file extensions, and converts whole settings
 * to and from JSON. toJSON writes enum values through the rawValue functions; fromJSON reads them
 * back through the matching fromRaw, which searches that enum's all() list. The small readers
 * between them check presence and type, and end in reject, which throws with the key's name. The
 * two directions have to stay in step: a key that fromJSON requires must be one that toJSON writes
 * unconditionally.
 */
#include "export/ExportSettings.h"

#include "export/OrderedJSONObject.h"

#include "recipe/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace lumivale {

namespace {

// Finds the case whose raw text equals the given text exactly, letter case included. Searching the
// list by way of raw keeps one table of strings per enum for both directions.
template <class E>
std::optional<E> findRaw(const std::vector<E>& cases, QString (*raw)(E), const QString& text) {
    for (E e : cases)
        if (raw(e) == text) return e;
    return std::nullopt;
}

} // namespace

namespace ExportFormats {
// The list also decides what fromRaw accepts: a format missing here could still be written by
// rawValue but not read back.
const std::vector<ExportFormat>& all() {
    static const std::vector<ExportFormat> cases = {ExportFormat::jpeg, ExportFormat::heic, ExportFormat::tiff,
                                                    ExportFormat::png, ExportFormat::png16};
    return cases;
}
// These strings go into the settings JSON, so changing one makes settings saved with the old text
// fail to load. The labels below are free to change.
QString rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return QStringLiteral("jpeg");
    case ExportFormat::heic: return QStringLiteral("heic");
    case ExportFormat::tiff: return QStringLiteral("tiff");
    case ExportFormat::png: return QStringLiteral("png");
    case ExportFormat::png16: return QStringLiteral("png16");
    }
    return {};
}
std::optional<ExportFormat> fromRaw(const QString& raw) { return findRaw(all(), rawValue, raw); }
QString label(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return QStringLiteral("JPEG");
    case ExportFormat::heic: return QStringLiteral("HEIC");
    case ExportFormat::tiff: return QStringLiteral("TIFF (16-bit)");
    case ExportFormat::png: return QStringLiteral("PNG (8-bit)");
    case ExportFormat::png16: return QStringLiteral("PNG (16-bit)");
    }
    return {};
}
QString fileExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return QStringLiteral("jpg");
    case ExportFormat::heic: return QStringLiteral("heic");
    case ExportFormat::tiff: return QStringLiteral("tif");
    // Both PNG depths share one extension, so the format can't be recovered from a file's name.
    case ExportFormat::png:
    case ExportFormat::png16: return QStringLiteral("png");
    }
    return {};
}
// Says whether quality applies to the format. The JSON carries a quality either way, since
// fromJSON requires the key for the other formats too.
bool hasQuality(ExportFormat format) { return format == ExportFormat::jpeg || format == ExportFormat::heic; }
} // namespace ExportFormats

namespace ExportMetadatas {
const std::vector<ExportMetadata>& all() {
    static const std::vector<ExportMetadata> cases = {ExportMetadata::all, ExportMetadata::noLocation,
                                                      ExportMetadata::none};
    return cases;
}
QString rawValue(ExportMetadata metadata) {
    switch (metadata) {
    case ExportMetadata::all: return QStringLiteral("all");
    case ExportMetadata::noLocation: return QStringLiteral("noLocation");
    case ExportMetadata::none: return QStringLiteral("none");
    }
    return {};
}
std::optional<ExportMetadata> fromRaw(const QString& raw) { return findRaw(all(), rawValue, raw); }
QString label(ExportMetadata metadata) {
    switch (metadata) {
    case ExportMetadata::all: return QStringLiteral("Everything");
    case ExportMetadata::noLocation: return QStringLiteral("Everything except location");
    case ExportMetadata::none: return QStringLiteral("None");
    }
    return {};
}
} // namespace ExportMetadatas

namespace OutputSharpenings {
const std::vector<OutputSharpening>& all() {
    static const std::vector<OutputSharpening> cases = {OutputSharpening::off, OutputSharpening::standard,
                                                        OutputSharpening::high};
    return cases;
}
QString rawValue(OutputSharpening sharpening) {
    switch (sharpening) {
    case OutputSharpening::off: return QStringLiteral("off");
    case OutputSharpening::standard: return QStringLiteral("standard");
    case OutputSharpening::high: return QStringLiteral("high");
    }
    return {};
}
std::optional<OutputSharpening> fromRaw(const QString& raw) { return findRaw(all(), rawValue, raw); }
QString label(OutputSharpening sharpening) {
    // The label is derived from the stored text, "standard" giving "Standard", so unlike the other
    // enums here a change to the raw text also changes what is displayed.
    const QString raw = rawValue(sharpening);
    return raw.left(1).toUpper() + raw.mid(1);
}
} // namespace OutputSharpenings

namespace WatermarkPlaces {
const std::vector<WatermarkPlace>& all() {
    static const std::vector<WatermarkPlace> cases = {WatermarkPlace::bottomRight, WatermarkPlace::bottomLeft,
                                                      WatermarkPlace::center};
    return cases;
}
QString rawValue(WatermarkPlace place) {
    switch (place) {
    case WatermarkPlace::bottomRight: return QStringLiteral("bottomRight");
    case WatermarkPlace::bottomLeft: return QStringLiteral("bottomLeft");
    case WatermarkPlace::center: return QStringLiteral("center");
    }
    return {};
}
std::optional<WatermarkPlace> fromRaw(const QString& raw) { return findRaw(all(), rawValue, raw); }
QString label(WatermarkPlace place) {
    switch (place) {
    case WatermarkPlace::bottomRight: return QStringLiteral("Bottom right");
    case WatermarkPlace::bottomLeft: return QStringLiteral("Bottom left");
    case WatermarkPlace::center: return QStringLiteral("Center");
    }
    return {};
}
} // namespace WatermarkPlaces

// Settles the two ways a size limit can be held. resize wins whenever it is set, whatever its
// numbers; otherwise a positive longEdge becomes a limit of its own, so 3000 gives a 3000-pixel
// long edge. Zero or a negative longEdge means no limit.
std::optional<ExportResize> ExportSettings::effectiveResize() const {
    if (resize) return resize;
    if (longEdge && *longEdge > 0) {
        // The default mode is already longEdge, so setting the edge is enough.
        ExportResize r;
        r.edge = *longEdge;
        return r;
    }
    return std::nullopt;
}

namespace {

// Being noreturn, it lets the readers below go on to use a value after a failed check has called
// it, as rawCase does when it dereferences its optional.
[[noreturn]] void reject(const char* key) {
    throw std::invalid_argument(std::string("export settings: bad or missing \"") + key + "\"");
}

// Checks presence alone. A key holding an explicit null passes here and is refused by the caller's
// type check.
QJsonValue required(const QJsonObject& object, const char* key) {
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd()) reject(key);
    return *it;
}

double number(const QJsonObject& object, const char* key) {
    const QJsonValue v = required(object, key);
    if (!v.isDouble()) reject(key);
    return v.toDouble();
}

// Takes a JSON number without a fractional part: 2048 and 2048.0 pass, 2048.5 doesn't. The range
// is tested before the cast because converting a double beyond int's range is undefined behaviour;
// 3000000000 is refused for that reason.
int whole(const QJsonValue& v, const char* key) {
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        reject(key);
    return int(d);
}

int whole(const QJsonObject& object, const char* key) {
    return whole(required(object, key), key);
}

// A missing key and an explicit null both mean no value, but a value that is present and
// unsuitable, such as "2048" in quotes or 10.5, still throws instead of counting as absent.
std::optional<int> optionalWhole(const QJsonObject& object, const char* key) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return whole(v, key);
}

QString text(const QJsonObject& object, const char* key) {
    const QJsonValue v = required(object, key);
    if (!v.isString()) reject(key);
    return v.toString();
}

// E is deduced from the fromRaw function passed in, so the caller names the enum just once. A
// value that isn't a string and a string that matches no case are reported alike, under the same
// key.
template <class E>
E rawCase(const QJsonObject& object, const char* key, std::optional<E> (*fromRaw)(const QString&)) {
    const auto e = fromRaw(text(object, key));
    if (!e) reject(key);
    return *e;
}

} // namespace

QByteArray ExportSettings::toJSON() const {
    OrderedJSONObject o;
    o.add("format", ExportFormats::rawValue(format));
    o.add("quality", quality);
    // Optional values are left out when unset, which optionalWhole reads back as none. longEdge is
    // written even beside a resize, so both survive a round trip and effectiveResize still chooses
    // between them.
    if (longEdge) o.add("longEdge", *longEdge);
    if (resize) {
        OrderedJSONObject r;
        // The fields of the other modes are written too: fromJSON requires all six, and the
        // numbers entered for another mode are kept.
        r.add("mode", ResizeModes::rawValue(resize->mode));
        r.add("edge", resize->edge);
        r.add("width", resize->width);
        r.add("height", resize->height);
        r.add("megapixels", resize->megapixels);
        r.add("percent", resize->percent);
        o.add("resize", r.text());
    }
    if (resolution) o.add("resolution", *resolution);
    o.add("wideColor", wideColor);
    o.add("metadata", ExportMetadatas::rawValue(metadata));
    o.add("sharpening", OutputSharpenings::rawValue(sharpening));
    o.add("suffix", suffix);
    o.add("rename", rename);
    o.add("watermark", watermark);
    o.add("watermarkPlace", WatermarkPlaces::rawValue(watermarkPlace));
    o.add("watermarkOpacity", watermarkOpacity);
    o.add("watermarkSize", watermarkSize);
    o.add("watermarkImage", watermarkImage);
    return o.text();
}

// Reads strictly: the first key that is missing or of the wrong type throws invalid_argument, and
// because the result is built in a local, the caller gets complete settings or none. Apart from
// longEdge, resize and resolution, each key read here must be present; defaults are not filled in
// for the rest.
ExportSettings ExportSettings::fromJSON(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = JSONReader::parse(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::invalid_argument("export settings: not a JSON object");
    const QJsonObject o = document.object();
    ExportSettings s;
    s.format = rawCase(o, "format", ExportFormats::fromRaw);
    s.quality = number(o, "quality");
    s.longEdge = optionalWhole(o, "longEdge");
    const QJsonValue resize = o.value(QLatin1String("resize"));
    // Null counts as no resize, like a missing key, while any other value that isn't an object is
    // an error.
    if (!resize.isUndefined() && !resize.isNull()) {
        if (!resize.isObject()) reject("resize");
        const QJsonObject r = resize.toObject();
        ExportResize value;
        // Errors inside the nested object name the inner key, so a resize without its edge reports
        // "edge". That key is needed even when the mode is percent.
        value.mode = rawCase(r, "mode", ResizeModes::fromRaw);
        value.edge = whole(r, "edge");
        value.width = whole(r, "width");
        value.height = whole(r, "height");
        value.megapixels = number(r, "megapixels");
        value.percent = number(r, "percent");
        s.resize = value;
    }
    s.resolution = optionalWhole(o, "resolution");
    const QJsonValue wide = required(o, "wideColor");
    // toBool would give false for a number or a string, so the type has to be checked first.
    if (!wide.isBool()) reject("wideColor");
    s.wideColor = wide.toBool();
    s.metadata = rawCase(o, "metadata", ExportMetadatas::fromRaw);
    s.sharpening = rawCase(o, "sharpening", OutputSharpenings::fromRaw);
    s.suffix = text(o, "suffix");
    s.rename = text(o, "rename");
    s.watermark = text(o, "watermark");
    s.watermarkPlace = rawCase(o, "watermarkPlace", WatermarkPlaces::fromRaw);
    s.watermarkOpacity = number(o, "watermarkOpacity");
    s.watermarkSize = number(o, "watermarkSize");
    s.watermarkImage = text(o, "watermarkImage");
    return s;
}

} // namespace lumivale
