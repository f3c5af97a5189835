#include "recipe/RecipeJSON.h"

#include "recipe/JSONReader.h"
#include "recipe/RecipeJSONError.h"
#include "support/Uuid.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivale::RecipeJSON {

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// ---- Writing ----------------------------------------------------------------------------------------------

JSONValue number(double value) {
    if (!std::isfinite(value))
        throw RecipeJSONError("The recipe holds a number that is not finite, which cannot be saved.");
    return JSONValue(value);
}

JSONValue numbers(const std::vector<double>& values) {
    Array out;
    out.reserve(values.size());
    for (double v : values)
        out.push_back(number(v));
    return JSONValue(std::move(out));
}

void checkNesting(int level) {
    if (level > EditRecipe::maxNesting)
        throw RecipeJSONError("The recipe's masks or versions are nested too deeply to be saved.");
}

JSONValue encodeWhiteBalance(const WhiteBalance& wb) {
    return Object{{QStringLiteral("temperature"), number(wb.temperature)},
                  {QStringLiteral("tint"), number(wb.tint)}};
}

JSONValue encodeTone(const Tone& t) {
    return Object{{QStringLiteral("exposure"), number(t.exposure)},
                  {QStringLiteral("contrast"), number(t.contrast)},
                  {QStringLiteral("highlights"), number(t.highlights)},
                  {QStringLiteral("shadows"), number(t.shadows)},
                  {QStringLiteral("whites"), number(t.whites)},
                  {QStringLiteral("blacks"), number(t.blacks)}};
}

JSONValue encodePoints(const std::vector<CurvePoint>& points) {
    Array out;
    out.reserve(points.size());
    for (const CurvePoint& p : points)
        out.push_back(Object{{QStringLiteral("x"), number(p.x)}, {QStringLiteral("y"), number(p.y)}});
    return JSONValue(std::move(out));
}

JSONValue encodeCurves(const Curves& c) {
    return Object{{QStringLiteral("rgb"), encodePoints(c.rgb)},
                  {QStringLiteral("red"), encodePoints(c.red)},
                  {QStringLiteral("green"), encodePoints(c.green)},
                  {QStringLiteral("blue"), encodePoints(c.blue)},
                  {QStringLiteral("regionShadows"), number(c.regionShadows)},
                  {QStringLiteral("regionDarks"), number(c.regionDarks)},
                  {QStringLiteral("regionLights"), number(c.regionLights)},
                  {QStringLiteral("regionHighlights"), number(c.regionHighlights)}};
}

JSONValue encodeColor(const ColorAdjust& c) {
    return Object{{QStringLiteral("vibrance"), number(c.vibrance)},
                  {QStringLiteral("saturation"), number(c.saturation)},
                  {QStringLiteral("monochrome"), JSONValue(c.monochrome)}};
}

JSONValue encodeHSL(const HSL& h) {
    return Object{{QStringLiteral("hue"), numbers(h.hue)},
                  {QStringLiteral("saturation"), numbers(h.saturation)},
                  {QStringLiteral("luminance"), numbers(h.luminance)}};
}

JSONValue encodeDetail(const Detail& d) {
    return Object{{QStringLiteral("sharpen"), number(d.sharpen)},
                  {QStringLiteral("sharpenRadius"), number(d.sharpenRadius)},
                  {QStringLiteral("sharpenMasking"), number(d.sharpenMasking)},
                  {QStringLiteral("sharpenDetail"), number(d.sharpenDetail)},
                  {QStringLiteral("denoise"), number(d.denoise)},
                  {QStringLiteral("aiDenoise"), number(d.aiDenoise)},
                  {QStringLiteral("denoiseClumps"), JSONValue(d.denoiseClumps)},
                  {QStringLiteral("denoiseDetail"), number(d.denoiseDetail)},
                  {QStringLiteral("denoiseColor"), number(d.denoiseColor)},
                  {QStringLiteral("noiseDetail"), number(d.noiseDetail)},
                  {QStringLiteral("noiseContrast"), number(d.noiseContrast)},
                  {QStringLiteral("defringePurple"), number(d.defringePurple)},
                  {QStringLiteral("defringeGreen"), number(d.defringeGreen)},
                  {QStringLiteral("noise"), number(d.noise)},
                  {QStringLiteral("colorNoise"), number(d.colorNoise)},
                  {QStringLiteral("lensCorrection"), JSONValue(d.lensCorrection)},
                  {QStringLiteral("distortion"), number(d.distortion)},
                  {QStringLiteral("fringe"), number(d.fringe)},
                  {QStringLiteral("lensVignette"), number(d.lensVignette)},
                  {QStringLiteral("lensVignetteMidpoint"), number(d.lensVignetteMidpoint)}};
}

JSONValue encodeEffects(const Effects& e) {
    return Object{{QStringLiteral("clarity"), number(e.clarity)},
                  {QStringLiteral("vignette"), number(e.vignette)},
                  {QStringLiteral("texture"), number(e.texture)},
                  {QStringLiteral("grain"), number(e.grain)},
                  {QStringLiteral("dehaze"), number(e.dehaze)},
                  {QStringLiteral("vignetteMidpoint"), number(e.vignetteMidpoint)},
                  {QStringLiteral("vignetteFeather"), number(e.vignetteFeather)},
                  {QStringLiteral("vignetteRoundness"), number(e.vignetteRoundness)},
                  {QStringLiteral("vignetteHighlights"), number(e.vignetteHighlights)},
                  {QStringLiteral("grainSize"), number(e.grainSize)},
                  {QStringLiteral("grainRoughness"), number(e.grainRoughness)}};
}

JSONValue encodeGrade(const ColorGrade& g) {
    return Object{{QStringLiteral("shadowHue"), number(g.shadowHue)},
                  {QStringLiteral("shadowAmount"), number(g.shadowAmount)},
                  {QStringLiteral("highlightHue"), number(g.highlightHue)},
                  {QStringLiteral("highlightAmount"), number(g.highlightAmount)},
                  {QStringLiteral("globalHue"), number(g.globalHue)},
                  {QStringLiteral("globalAmount"), number(g.globalAmount)},
                  {QStringLiteral("blending"), number(g.blending)},
                  {QStringLiteral("midHue"), number(g.midHue)},
                  {QStringLiteral("midAmount"), number(g.midAmount)},
                  {QStringLiteral("balance"), number(g.balance)},
                  {QStringLiteral("shadowLuminance"), number(g.shadowLuminance)},
                  {QStringLiteral("midLuminance"), number(g.midLuminance)},
                  {QStringLiteral("highlightLuminance"), number(g.highlightLuminance)}};
}

JSONValue encodePointColor(const PointColor& p) {
    return Object{{QStringLiteral("id"), JSONValue(p.id)},
                  {QStringLiteral("sample"), numbers(p.sample)},
                  {QStringLiteral("hue"), number(p.hue)},
                  {QStringLiteral("saturation"), number(p.saturation)},
                  {QStringLiteral("luminance"), number(p.luminance)},
                  {QStringLiteral("range"), number(p.range)}};
}

JSONValue encodeCrop(const CropRect& c) {
    return Object{{QStringLiteral("x"), number(c.x)},
                  {QStringLiteral("y"), number(c.y)},
                  {QStringLiteral("width"), number(c.width)},
                  {QStringLiteral("height"), number(c.height)}};
}

JSONValue encodeGeometry(const Geometry& g) {
    return Object{{QStringLiteral("crop"), encodeCrop(g.crop)},
                  {QStringLiteral("straighten"), number(g.straighten)},
                  {QStringLiteral("quarterTurns"), JSONValue(g.quarterTurns)},
                  {QStringLiteral("aspect"), JSONValue(g.aspect)},
                  {QStringLiteral("vertical"), number(g.vertical)},
                  {QStringLiteral("horizontal"), number(g.horizontal)},
                  {QStringLiteral("stretch"), number(g.stretch)},
                  {QStringLiteral("scale"), number(g.scale)},
                  {QStringLiteral("offsetX"), number(g.offsetX)},
                  {QStringLiteral("offsetY"), number(g.offsetY)},
                  {QStringLiteral("flipH"), JSONValue(g.flipH)},
                  {QStringLiteral("flipV"), JSONValue(g.flipV)}};
}

JSONValue encodeSpot(const Spot& s) {
    return Object{{QStringLiteral("x"), number(s.x)},
                  {QStringLiteral("y"), number(s.y)},
                  {QStringLiteral("radius"), number(s.radius)},
                  {QStringLiteral("sourceX"), number(s.sourceX)},
                  {QStringLiteral("sourceY"), number(s.sourceY)},
                  {QStringLiteral("clone"), JSONValue(s.clone)},
                  {QStringLiteral("feather"), number(s.feather)},
                  {QStringLiteral("opacity"), number(s.opacity)}};
}

JSONValue encodeStroke(const BrushStroke& s) {
    return Object{{QStringLiteral("points"), numbers(s.points)},
                  {QStringLiteral("size"), number(s.size)},
                  {QStringLiteral("erase"), JSONValue(s.erase)},
                  {QStringLiteral("flow"), number(s.flow)}};
}

JSONValue encodeMasks(const std::vector<Mask>& masks, int level);

JSONValue encodeMask(const Mask& m, int level) {
    checkNesting(level);
    Array strokes;
    strokes.reserve(m.strokes.size());
    for (const BrushStroke& s : m.strokes)
        strokes.push_back(encodeStroke(s));
    return Object{{QStringLiteral("id"), JSONValue(m.id)},
                  {QStringLiteral("kind"), JSONValue(m.kind)},
                  {QStringLiteral("name"), JSONValue(m.name)},
                  {QStringLiteral("enabled"), JSONValue(m.enabled)},
                  {QStringLiteral("invert"), JSONValue(m.invert)},
                  {QStringLiteral("feather"), number(m.feather)},
                  {QStringLiteral("refine"), JSONValue(m.refine)},
                  {QStringLiteral("amount"), number(m.amount)},
                  {QStringLiteral("x0"), number(m.x0)},
                  {QStringLiteral("y0"), number(m.y0)},
                  {QStringLiteral("x1"), number(m.x1)},
                  {QStringLiteral("y1"), number(m.y1)},
                  {QStringLiteral("sample"), numbers(m.sample)},
                  {QStringLiteral("colorRange"), number(m.colorRange)},
                  {QStringLiteral("strokes"), JSONValue(std::move(strokes))},
                  {QStringLiteral("lumaMin"), number(m.lumaMin)},
                  {QStringLiteral("lumaMax"), number(m.lumaMax)},
                  {QStringLiteral("plus"), encodeMasks(m.plus, level + 1)},
                  {QStringLiteral("minus"), encodeMasks(m.minus, level + 1)},
                  {QStringLiteral("intersect"), encodeMasks(m.intersect, level + 1)},
                  {QStringLiteral("autoEdge"), JSONValue(m.autoEdge)},
                  {QStringLiteral("person"), JSONValue(m.person)},
                  {QStringLiteral("exposure"), number(m.exposure)},
                  {QStringLiteral("contrast"), number(m.contrast)},
                  {QStringLiteral("highlights"), number(m.highlights)},
                  {QStringLiteral("shadows"), number(m.shadows)},
                  {QStringLiteral("saturation"), number(m.saturation)},
                  {QStringLiteral("temperature"), number(m.temperature)},
                  {QStringLiteral("tint"), number(m.tint)},
                  {QStringLiteral("clarity"), number(m.clarity)},
                  {QStringLiteral("sharpness"), number(m.sharpness)},
                  {QStringLiteral("dehaze"), number(m.dehaze)},
                  {QStringLiteral("whites"), number(m.whites)},
                  {QStringLiteral("blacks"), number(m.blacks)},
                  {QStringLiteral("texture"), number(m.texture)},
                  {QStringLiteral("hue"), number(m.hue)}};
}

JSONValue encodeMasks(const std::vector<Mask>& masks, int level) {
    Array out;
    out.reserve(masks.size());
    for (const Mask& m : masks)
        out.push_back(encodeMask(m, level));
    return JSONValue(std::move(out));
}

// ---- Reading ----------------------------------------------------------------------------------------------

double readNumber(const QJsonObject& o, QLatin1String key, double fallback) {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

bool readBool(const QJsonObject& o, QLatin1String key, bool fallback) {
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

bool isText(const QJsonValue& v) {
    return v.isString() && !JSONReader::isUnreadable(v);
}

QString readString(const QJsonObject& o, QLatin1String key, const QString& fallback) {
    const QJsonValue v = o.value(key);
    return isText(v) ? v.toString() : fallback;
}

// A JSON number with an integral value that fits a signed 64-bit integer.
std::optional<std::int64_t> integerOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    constexpr std::int64_t sentinel = std::numeric_limits<std::int64_t>::min();
    const std::int64_t asInteger = v.toInteger(sentinel);
    if (asInteger != sentinel) return asInteger;
    // toInteger cannot tell the sentinel itself from a failure.
    const double d = v.toDouble();
    if (d == -9223372036854775808.0) return sentinel;
    return std::nullopt;
}

std::int64_t readInteger(const QJsonObject& o, QLatin1String key, std::int64_t fallback) {
    return integerOf(o.value(key)).value_or(fallback);
}

// The whole array of numbers, or nothing (empty) when any element is not a number.
std::optional<std::vector<double>> numberArray(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    const QJsonArray array = v.toArray();
    std::vector<double> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isDouble()) return std::nullopt;
        out.push_back(item.toDouble());
    }
    return out;
}

std::vector<double> readNumbers(const QJsonObject& o, QLatin1String key) {
    return numberArray(o.value(key)).value_or(std::vector<double>());
}

// A list is read whole or not at all: one unreadable element empties it.
template <typename T, typename ReadElement>
std::vector<T> readList(const QJsonValue& v, ReadElement readElement) {
    if (!v.isArray()) return {};
    const QJsonArray array = v.toArray();
    std::vector<T> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        std::optional<T> element = readElement(item);
        if (!element) return {};
        out.push_back(std::move(*element));
    }
    return out;
}

std::optional<CurvePoint> readCurvePoint(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue x = o.value(QLatin1String("x"));
    const QJsonValue y = o.value(QLatin1String("y"));
    if (!x.isDouble() || !y.isDouble()) return std::nullopt;
    return CurvePoint{x.toDouble(), y.toDouble()};
}

std::vector<CurvePoint> readPoints(const QJsonObject& o, QLatin1String key) {
    std::vector<CurvePoint> points = readList<CurvePoint>(o.value(key), readCurvePoint);
    if (points.size() < 2) return Curves::identityPoints();
    std::stable_sort(points.begin(), points.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    return points;
}

std::vector<double> readBands(const QJsonObject& o, QLatin1String key) {
    std::vector<double> bands = readNumbers(o, key);
    bands.resize(HSL::bandCount, 0.0); // pads a short list with zeros, cuts a long one
    return bands;
}

WhiteBalance readWhiteBalance(const QJsonObject& o) {
    WhiteBalance wb;
    wb.temperature = readNumber(o, QLatin1String("temperature"), 0);
    wb.tint = readNumber(o, QLatin1String("tint"), 0);
    return wb;
}

Tone readTone(const QJsonObject& o) {
    Tone t;
    t.exposure = readNumber(o, QLatin1String("exposure"), 0);
    t.contrast = readNumber(o, QLatin1String("contrast"), 0);
    t.highlights = readNumber(o, QLatin1String("highlights"), 0);
    t.shadows = readNumber(o, QLatin1String("shadows"), 0);
    t.whites = readNumber(o, QLatin1String("whites"), 0);
    t.blacks = readNumber(o, QLatin1String("blacks"), 0);
    return t;
}

Curves readCurves(const QJsonObject& o) {
    Curves c;
    c.rgb = readPoints(o, QLatin1String("rgb"));
    c.red = readPoints(o, QLatin1String("red"));
    c.green = readPoints(o, QLatin1String("green"));
    c.blue = readPoints(o, QLatin1String("blue"));
    c.regionShadows = readNumber(o, QLatin1String("regionShadows"), 0);
    c.regionDarks = readNumber(o, QLatin1String("regionDarks"), 0);
    c.regionLights = readNumber(o, QLatin1String("regionLights"), 0);
    c.regionHighlights = readNumber(o, QLatin1String("regionHighlights"), 0);
    return c;
}

ColorAdjust readColor(const QJsonObject& o) {
    ColorAdjust c;
    c.vibrance = readNumber(o, QLatin1String("vibrance"), 0);
    c.saturation = readNumber(o, QLatin1String("saturation"), 0);
    c.monochrome = readBool(o, QLatin1String("monochrome"), false);
    return c;
}

HSL readHSL(const QJsonObject& o) {
    HSL h;
    h.hue = readBands(o, QLatin1String("hue"));
    h.saturation = readBands(o, QLatin1String("saturation"));
    h.luminance = readBands(o, QLatin1String("luminance"));
    return h;
}

Detail readDetail(const QJsonObject& o) {
    const Detail d0;
    Detail d;
    d.sharpen = readNumber(o, QLatin1String("sharpen"), d0.sharpen);
    d.sharpenRadius = readNumber(o, QLatin1String("sharpenRadius"), d0.sharpenRadius);
    d.sharpenMasking = readNumber(o, QLatin1String("sharpenMasking"), d0.sharpenMasking);
    d.sharpenDetail = readNumber(o, QLatin1String("sharpenDetail"), d0.sharpenDetail);
    d.denoise = readNumber(o, QLatin1String("denoise"), d0.denoise);
    d.aiDenoise = readNumber(o, QLatin1String("aiDenoise"), d0.aiDenoise);
    d.denoiseClumps = readBool(o, QLatin1String("denoiseClumps"), d0.denoiseClumps);
    d.denoiseDetail = readNumber(o, QLatin1String("denoiseDetail"), d0.denoiseDetail);
    d.denoiseColor = readNumber(o, QLatin1String("denoiseColor"), d0.denoiseColor);
    d.noiseDetail = readNumber(o, QLatin1String("noiseDetail"), d0.noiseDetail);
    d.noiseContrast = readNumber(o, QLatin1String("noiseContrast"), d0.noiseContrast);
    d.defringePurple = readNumber(o, QLatin1String("defringePurple"), d0.defringePurple);
    d.defringeGreen = readNumber(o, QLatin1String("defringeGreen"), d0.defringeGreen);
    d.noise = readNumber(o, QLatin1String("noise"), d0.noise);
    d.colorNoise = readNumber(o, QLatin1String("colorNoise"), d0.colorNoise);
    d.lensCorrection = readBool(o, QLatin1String("lensCorrection"), d0.lensCorrection);
    d.distortion = readNumber(o, QLatin1String("distortion"), d0.distortion);
    d.fringe = readNumber(o, QLatin1String("fringe"), d0.fringe);
    d.lensVignette = readNumber(o, QLatin1String("lensVignette"), d0.lensVignette);
    d.lensVignetteMidpoint = readNumber(o, QLatin1String("lensVignetteMidpoint"), d0.lensVignetteMidpoint);
    return d;
}

Effects readEffects(const QJsonObject& o) {
    const Effects e0;
    Effects e;
    e.clarity = readNumber(o, QLatin1String("clarity"), e0.clarity);
    e.vignette = readNumber(o, QLatin1String("vignette"), e0.vignette);
    e.texture = readNumber(o, QLatin1String("texture"), e0.texture);
    e.grain = readNumber(o, QLatin1String("grain"), e0.grain);
    e.dehaze = readNumber(o, QLatin1String("dehaze"), e0.dehaze);
    e.vignetteMidpoint = readNumber(o, QLatin1String("vignetteMidpoint"), e0.vignetteMidpoint);
    e.vignetteFeather = readNumber(o, QLatin1String("vignetteFeather"), e0.vignetteFeather);
    e.vignetteRoundness = readNumber(o, QLatin1String("vignetteRoundness"), e0.vignetteRoundness);
    e.vignetteHighlights = readNumber(o, QLatin1String("vignetteHighlights"), e0.vignetteHighlights);
    e.grainSize = readNumber(o, QLatin1String("grainSize"), e0.grainSize);
    e.grainRoughness = readNumber(o, QLatin1String("grainRoughness"), e0.grainRoughness);
    return e;
}

ColorGrade readGrade(const QJsonObject& o) {
    const ColorGrade g0;
    ColorGrade g;
    g.shadowHue = readNumber(o, QLatin1String("shadowHue"), g0.shadowHue);
    g.shadowAmount = readNumber(o, QLatin1String("shadowAmount"), g0.shadowAmount);
    g.highlightHue = readNumber(o, QLatin1String("highlightHue"), g0.highlightHue);
    g.highlightAmount = readNumber(o, QLatin1String("highlightAmount"), g0.highlightAmount);
    g.globalHue = readNumber(o, QLatin1String("globalHue"), g0.globalHue);
    g.globalAmount = readNumber(o, QLatin1String("globalAmount"), g0.globalAmount);
    g.blending = readNumber(o, QLatin1String("blending"), g0.blending);
    g.midHue = readNumber(o, QLatin1String("midHue"), g0.midHue);
    g.midAmount = readNumber(o, QLatin1String("midAmount"), g0.midAmount);
    g.balance = readNumber(o, QLatin1String("balance"), g0.balance);
    g.shadowLuminance = readNumber(o, QLatin1String("shadowLuminance"), g0.shadowLuminance);
    g.midLuminance = readNumber(o, QLatin1String("midLuminance"), g0.midLuminance);
    g.highlightLuminance = readNumber(o, QLatin1String("highlightLuminance"), g0.highlightLuminance);
    return g;
}

std::optional<PointColor> readPointColor(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    PointColor p;
    const QJsonValue id = o.value(QLatin1String("id"));
    if (isText(id)) p.id = id.toString(); // otherwise the new id of PointColor()
    p.sample = readNumbers(o, QLatin1String("sample"));
    p.hue = readNumber(o, QLatin1String("hue"), 0);
    p.saturation = readNumber(o, QLatin1String("saturation"), 0);
    p.luminance = readNumber(o, QLatin1String("luminance"), 0);
    p.range = readNumber(o, QLatin1String("range"), 50);
    return p;
}

std::optional<CropRect> readCrop(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue x = o.value(QLatin1String("x"));
    const QJsonValue y = o.value(QLatin1String("y"));
    const QJsonValue w = o.value(QLatin1String("width"));
    const QJsonValue h = o.value(QLatin1String("height"));
    if (!x.isDouble() || !y.isDouble() || !w.isDouble() || !h.isDouble()) return std::nullopt;
    return CropRect{x.toDouble(), y.toDouble(), w.toDouble(), h.toDouble()};
}

Geometry readGeometry(const QJsonObject& o) {
    const Geometry g0;
    Geometry g;
    g.crop = readCrop(o.value(QLatin1String("crop"))).value_or(CropRect::full());
    g.straighten = readNumber(o, QLatin1String("straighten"), g0.straighten);
    g.quarterTurns = readInteger(o, QLatin1String("quarterTurns"), g0.quarterTurns);
    g.aspect = readString(o, QLatin1String("aspect"), g0.aspect);
    g.vertical = readNumber(o, QLatin1String("vertical"), g0.vertical);
    g.horizontal = readNumber(o, QLatin1String("horizontal"), g0.horizontal);
    g.stretch = readNumber(o, QLatin1String("stretch"), g0.stretch);
    g.scale = readNumber(o, QLatin1String("scale"), g0.scale);
    g.offsetX = readNumber(o, QLatin1String("offsetX"), g0.offsetX);
    g.offsetY = readNumber(o, QLatin1String("offsetY"), g0.offsetY);
    g.flipH = readBool(o, QLatin1String("flipH"), g0.flipH);
    g.flipV = readBool(o, QLatin1String("flipV"), g0.flipV);
    return g;
}

std::optional<Spot> readSpot(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    const Spot s0;
    Spot s;
    s.x = readNumber(o, QLatin1String("x"), s0.x);
    s.y = readNumber(o, QLatin1String("y"), s0.y);
    s.radius = readNumber(o, QLatin1String("radius"), s0.radius);
    s.sourceX = readNumber(o, QLatin1String("sourceX"), s0.sourceX);
    s.sourceY = readNumber(o, QLatin1String("sourceY"), s0.sourceY);
    s.clone = readBool(o, QLatin1String("clone"), s0.clone);
    s.feather = readNumber(o, QLatin1String("feather"), s0.feather);
    s.opacity = readNumber(o, QLatin1String("opacity"), s0.opacity);
    return s;
}

std::optional<BrushStroke> readStroke(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    BrushStroke s;
    s.points = readNumbers(o, QLatin1String("points"));
    s.size = readNumber(o, QLatin1String("size"), 0.04);
    s.erase = readBool(o, QLatin1String("erase"), false);
    s.flow = readNumber(o, QLatin1String("flow"), 100);
    return s;
}

std::optional<Mask> readMask(const QJsonValue& v, int level) {
    if (!v.isObject() || level > EditRecipe::maxNesting) return std::nullopt;
    const QJsonObject o = v.toObject();
    const auto subMask = [level](const QJsonValue& item) { return readMask(item, level + 1); };
    Mask m; // new id, defaults of every field
    m.id = readString(o, QLatin1String("id"), m.id);
    m.kind = readString(o, QLatin1String("kind"), m.kind);
    m.name = readString(o, QLatin1String("name"), m.name);
    m.enabled = readBool(o, QLatin1String("enabled"), m.enabled);
    m.invert = readBool(o, QLatin1String("invert"), m.invert);
    m.feather = readNumber(o, QLatin1String("feather"), m.feather);
    m.refine = readBool(o, QLatin1String("refine"), m.refine);
    m.amount = readNumber(o, QLatin1String("amount"), m.amount);
    m.x0 = readNumber(o, QLatin1String("x0"), m.x0);
    m.y0 = readNumber(o, QLatin1String("y0"), m.y0);
    m.x1 = readNumber(o, QLatin1String("x1"), m.x1);
    m.y1 = readNumber(o, QLatin1String("y1"), m.y1);
    m.sample = readNumbers(o, QLatin1String("sample"));
    m.colorRange = readNumber(o, QLatin1String("colorRange"), m.colorRange);
    m.strokes = readList<BrushStroke>(o.value(QLatin1String("strokes")), readStroke);
    m.lumaMin = readNumber(o, QLatin1String("lumaMin"), m.lumaMin);
    m.lumaMax = readNumber(o, QLatin1String("lumaMax"), m.lumaMax);
    m.plus = readList<Mask>(o.value(QLatin1String("plus")), subMask);
    m.minus = readList<Mask>(o.value(QLatin1String("minus")), subMask);
    m.intersect = readList<Mask>(o.value(QLatin1String("intersect")), subMask);
    m.autoEdge = readBool(o, QLatin1String("autoEdge"), m.autoEdge);
    m.person = readInteger(o, QLatin1String("person"), m.person);
    m.exposure = readNumber(o, QLatin1String("exposure"), 0);
    m.contrast = readNumber(o, QLatin1String("contrast"), 0);
    m.highlights = readNumber(o, QLatin1String("highlights"), 0);
    m.shadows = readNumber(o, QLatin1String("shadows"), 0);
    m.saturation = readNumber(o, QLatin1String("saturation"), 0);
    m.temperature = readNumber(o, QLatin1String("temperature"), 0);
    m.tint = readNumber(o, QLatin1String("tint"), 0);
    m.clarity = readNumber(o, QLatin1String("clarity"), 0);
    m.sharpness = readNumber(o, QLatin1String("sharpness"), 0);
    m.dehaze = readNumber(o, QLatin1String("dehaze"), 0);
    m.whites = readNumber(o, QLatin1String("whites"), 0);
    m.blacks = readNumber(o, QLatin1String("blacks"), 0);
    m.texture = readNumber(o, QLatin1String("texture"), 0);
    m.hue = readNumber(o, QLatin1String("hue"), 0);
    return m;
}

EditRecipe readRecipe(const QJsonObject& o, int level);

std::optional<Snapshot> readSnapshot(const QJsonValue& v, int level) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue name = o.value(QLatin1String("name"));
    const QJsonValue recipe = o.value(QLatin1String("recipe"));
    if (!isText(id) || !isText(name) || !recipe.isObject() || level + 1 > EditRecipe::maxNesting)
        return std::nullopt;
    Snapshot s;
    s.id = id.toString();
    s.name = name.toString();
    s.recipe = readRecipe(recipe.toObject(), level + 1);
    return s;
}

// The part object under key, or none when it is absent or not an object (the part keeps its default).
std::optional<QJsonObject> partObject(const QJsonObject& o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

EditRecipe readRecipe(const QJsonObject& o, int level) {
    EditRecipe r;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (EditRecipe::knownKeys().count(key)) continue;
        if (auto value = JSONValue::fromQJsonValue(it.value()))
            r.unknown.insert_or_assign(key, std::move(*value));
        // A value that fits no JSON form, or one nested beyond the limit, is dropped.
    }
    r.schemaVersion = integerOf(o.value(QLatin1String("schemaVersion"))).value_or(1);
    if (auto p = partObject(o, QLatin1String("whiteBalance"))) r.whiteBalance = readWhiteBalance(*p);
    if (auto p = partObject(o, QLatin1String("tone"))) r.tone = readTone(*p);
    if (auto p = partObject(o, QLatin1String("curves"))) r.curves = readCurves(*p);
    if (auto p = partObject(o, QLatin1String("color"))) r.color = readColor(*p);
    if (auto p = partObject(o, QLatin1String("hsl"))) r.hsl = readHSL(*p);
    if (auto p = partObject(o, QLatin1String("detail"))) r.detail = readDetail(*p);
    if (auto p = partObject(o, QLatin1String("effects"))) r.effects = readEffects(*p);
    if (auto p = partObject(o, QLatin1String("geometry"))) r.geometry = readGeometry(*p);
    if (auto p = partObject(o, QLatin1String("grade"))) r.grade = readGrade(*p);
    r.masks = readList<Mask>(o.value(QLatin1String("masks")),
                             [level](const QJsonValue& v) { return readMask(v, level + 1); });
    r.spots = readList<Spot>(o.value(QLatin1String("spots")), readSpot);
    r.points = readList<PointColor>(o.value(QLatin1String("points")), readPointColor);
    r.snapshots = readList<Snapshot>(o.value(QLatin1String("snapshots")),
                                     [level](const QJsonValue& v) { return readSnapshot(v, level); });
    r.look = readString(o, QLatin1String("look"), QString());
    return r;
}

} // namespace

JSONValue encode(const EditRecipe& r, int level) {
    checkNesting(level);
    Object o{{QStringLiteral("schemaVersion"), JSONValue(r.schemaVersion)},
             {QStringLiteral("whiteBalance"), encodeWhiteBalance(r.whiteBalance)},
             {QStringLiteral("tone"), encodeTone(r.tone)},
             {QStringLiteral("curves"), encodeCurves(r.curves)},
             {QStringLiteral("color"), encodeColor(r.color)},
             {QStringLiteral("hsl"), encodeHSL(r.hsl)},
             {QStringLiteral("detail"), encodeDetail(r.detail)},
             {QStringLiteral("effects"), encodeEffects(r.effects)},
             {QStringLiteral("geometry"), encodeGeometry(r.geometry)},
             {QStringLiteral("masks"), encodeMasks(r.masks, level + 1)},
             {QStringLiteral("grade"), encodeGrade(r.grade)}};
    Array spots;
    spots.reserve(r.spots.size());
    for (const Spot& s : r.spots)
        spots.push_back(encodeSpot(s));
    o.emplace(QStringLiteral("spots"), JSONValue(std::move(spots)));
    if (!r.points.empty()) {
        Array points;
        points.reserve(r.points.size());
        for (const PointColor& p : r.points)
            points.push_back(encodePointColor(p));
        o.emplace(QStringLiteral("points"), JSONValue(std::move(points)));
    }
    if (!r.look.isEmpty()) o.emplace(QStringLiteral("look"), JSONValue(r.look));
    if (!r.snapshots.empty()) {
        Array snapshots;
        snapshots.reserve(r.snapshots.size());
        for (const Snapshot& s : r.snapshots)
            snapshots.push_back(Object{{QStringLiteral("id"), JSONValue(s.id)},
                                       {QStringLiteral("name"), JSONValue(s.name)},
                                       {QStringLiteral("recipe"), encode(s.recipe, level + 1)}});
        o.emplace(QStringLiteral("snapshots"), JSONValue(std::move(snapshots)));
    }
    for (const auto& [key, value] : r.unknown)
        if (!EditRecipe::knownKeys().count(key)) o.emplace(key, value);
    return JSONValue(std::move(o));
}

EditRecipe decode(const QJsonValue& value, int level) {
    if (!value.isObject()) throw RecipeJSONError("The recipe is not a JSON object.");
    return readRecipe(value.toObject(), level);
}

} // namespace lumivale::RecipeJSON
