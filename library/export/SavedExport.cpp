/*
 * Converts the saved export presets between their map and the stored JSON text. One list of
 * fields, eachField, drives both directions: encode walks it with a Writer and decode with a
 * Reader, so keys and order cannot drift apart. Both visitors record a problem in their ok flag
 * and finish the walk; the caller then gives up the whole map, not just the one preset. load wraps
 * decode for callers that want a map in any case.
 */
#include "export/SavedExport.h"

#include "export/OrderedJSONObject.h"

#include "recipe/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace lumivale::SavedExportJSON {

namespace {

// Visits every field with its key, in the stored order.
template <class Preset, class Visitor>
void eachField(Preset& p, Visitor&& v) {
    // A new field needs one line here, and its type needs an overload in both Writer and Reader.
    // Preset is const when encoding and mutable when decoding. Changing a key makes decode ignore
    // the values stored under the old one.
    v("format", p.format);
    v("quality", p.quality);
    v("resize", p.resize);
    v("longEdge", p.longEdge);
    v("wideColor", p.wideColor);
    v("suffix", p.suffix);
    v("metadata", p.metadata);
    v("sharpening", p.sharpening);
    v("watermark", p.watermark);
    v("watermarkPlace", p.watermarkPlace);
    v("watermarkOpacity", p.watermarkOpacity);
    v("resizeMode", p.resizeMode);
    v("shortEdge", p.shortEdge);
    v("fitWidth", p.fitWidth);
    v("fitHeight", p.fitHeight);
    v("megapixels", p.megapixels);
    v("percent", p.percent);
    v("resolution", p.resolution);
    v("namePattern", p.namePattern);
    v("rename", p.rename);
}

struct Writer {
    OrderedJSONObject object;
    bool ok = true;
    void operator()(const char* key, const std::optional<QString>& v) {
        if (v) object.add(key, *v);
    }
    void operator()(const char* key, const std::optional<double>& v) {
        if (!v) return;
        // JSON has no form for NaN or infinity, and OrderedJSONObject asks for finite numbers.
        if (!std::isfinite(*v)) ok = false;
        else object.add(key, *v);
    }
    void operator()(const char* key, const std::optional<int>& v) {
        if (v) object.add(key, *v);
    }
    void operator()(const char* key, const std::optional<bool>& v) {
        if (v) object.add(key, *v);
    }
};

struct Reader {
    // A reference, so the JSON object must outlive the reader; decode keeps both in the same loop
    // round.
    const QJsonObject& object;
    bool ok = true;
    QJsonValue valueOf(const char* key) const { return object.value(QLatin1String(key)); }
    // Missing and null both leave the field absent and are no error, unlike a value of the wrong
    // type.
    static bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }
    void operator()(const char* key, std::optional<QString>& field) {
        const QJsonValue v = valueOf(key);
        if (absent(v)) return;
        if (v.isString()) field = v.toString();
        else ok = false;
    }
    void operator()(const char* key, std::optional<double>& field) {
        const QJsonValue v = valueOf(key);
        if (absent(v)) return;
        if (v.isDouble()) field = v.toDouble();
        else ok = false;
    }
    void operator()(const char* key, std::optional<int>& field) {
        const QJsonValue v = valueOf(key);
        if (absent(v)) return;
        // JSON numbers arrive as doubles. 2048 is accepted, while 2048.5 and 3000000000 fail. The
        // range is tested before the conversion, since converting a double outside int's range is
        // undefined. Text reads as 0 here, but isDouble turns it away.
        const double d = v.toDouble();
        if (v.isDouble() && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max())
            field = int(d);
        else ok = false;
    }
    void operator()(const char* key, std::optional<bool>& field) {
        const QJsonValue v = valueOf(key);
        if (absent(v)) return;
        if (v.isBool()) field = v.toBool();
        else ok = false;
    }
};

} // namespace

// Presets come out in the map's name order, and an empty map gives "{}".
std::optional<QByteArray> encode(const SavedExports& presets) {
    QByteArray text = "{";
    bool first = true;
    for (const auto& [name, preset] : presets) {
        Writer w;
        eachField(preset, w);
        if (!w.ok) return std::nullopt;
        if (!first) text += ',';
        first = false;
        // Preset names are free text and need escaping, unlike the fixed field keys.
        text += OrderedJSONObject::quoted(name) + ":" + w.object.text();
    }
    return text + "}";
}

std::optional<SavedExports> decode(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = JSONReader::parse(text, &error);
    // An empty object passes and gives an empty map, which differs from none.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    SavedExports presets;
    const QJsonObject all = document.object();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (!it.value().isObject()) return std::nullopt;
        const QJsonObject object = it.value().toObject();
        Reader r{object};
        SavedExport preset;
        eachField(preset, r);
        if (!r.ok) return std::nullopt;
        presets.emplace(it.key(), preset);
    }
    return presets;
}

// No stored presets and undecodable text look the same here; a caller that must tell them apart,
// say before overwriting the stored text, needs decode.
SavedExports load(const QByteArray& text) {
    return decode(text).value_or(SavedExports());
}

} // namespace lumivale::SavedExportJSON
