/*
 * Turns a flat map of develop settings, text by name, into an EditRecipe, and tells which settings
 * the recipe cannot carry. Text goes through number() and parseNumber(), which give a finite
 * number or nothing, so an absent or unreadable setting leaves the recipe's default standing.
 * recipe() passes each setting through a small helper that clamps or rescales it, then hands white
 * balance and crop to functions of their own, since those depend on several settings at once.
 * Values lost to clamping go to the caller's unheld list, while unsupported() inspects the same
 * map separately for whole features.
 */
#include "import/LightroomXMP.h"

#include "recipe/HSL.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace lumivale::LightroomXMP {

namespace {

// A whole text as a C-locale number (digits, point, exponent, inf, nan); no spaces, no other characters.
// Out of the range of a double, it reads as strtod reads it: a huge value as infinity, a tiny one as 0.
std::optional<double> parseNumber(QStringView text) {
    // The limit of 400 characters leaves the last of the 401 bytes for the terminating zero.
    // Longer text gives no number rather than being cut to a different one.
    if (text.isEmpty() || text.size() > 400) return std::nullopt;
    char buffer[401];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Anything beyond ASCII is turned away before the narrowing below, which could otherwise
        // map a foreign character onto a digit.
        if (unit >= 0x80) return std::nullopt;
        buffer[i] = char(unit);
    }
    // from_chars works from the end pointer, but strtod_l further down needs the terminating zero.
    buffer[text.size()] = 0;
    double value = 0;
    const char* end = buffer + text.size();
    const auto [stop, error] = std::from_chars(buffer, end, value);
    // The whole text must be used up: "12px" stops at the p and gives nothing. An out-of-range
    // number such as "1e999" still stops at the end, so it passes on to the next check.
    if (stop != end) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Which way it is out of range is strtod's to say, in the C locale whatever the user's is.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // The range error alone does not tell huge from tiny. "1e999" reads as infinity here and
        // is returned as such, keeping its sign, while "1e-999" becomes 0.
        const double read = strtod_l(buffer, nullptr, c);
        return std::isinf(read) ? read : 0.0;
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

// The comparison order settles NaN as well: std::max(low, NaN) keeps low, so the result always
// lies within low..high as long as low is not above high.
double clamped(double value, double low, double high) { return std::min(high, std::max(low, value)); }

// QString::number writes at most six significant digits here. Each hyphen becomes the typographic
// minus U+2212, so -13 reads "−13"; a positive value gets no plus sign.
QString signedNumber(double value) { return QString::number(value).replace(u'-', QChar(0x2212)); }

// "Vignette Roundness −13", and what a photo line counts: below a floor of 0 the setting is negative.
Unheld unheldValue(const QString& name, double value, std::optional<std::pair<double, double>> range) {
    // With a range given, the value must already be known to lie outside it, because whatever is
    // not below low is worded as above high. Dehaze -20 in 0..100 gives "Dehaze −20" and "negative
    // Dehaze"; Exposure2012 7 in -5..5 gives "Exposure 7" and "Exposure above 5"; SharpenRadius
    // 0.2 in 0.5..3 gives "Sharpening Radius below 0.5" as its second text. Without a range the
    // second text is the bare panel name.
    const QString shown = panelName(name);
    QString setting = shown;
    if (range) {
        const auto [low, high] = *range;
        if (value < low) setting = low == 0 ? QStringLiteral("negative ") + shown
                                             : shown + QStringLiteral(" below ") + signedNumber(low);
        else setting = shown + QStringLiteral(" above ") + signedNumber(high);
    }
    return {shown + u' ' + signedNumber(value), setting};
}

// Reads settings into recipe fields, noting each value a field cannot hold.
struct FieldReader {
    // Both members are borrowed from the caller of recipe(), so a reader must not outlive that
    // call. A null unheld means that nobody wants the notes; the fields are set all the same.
    const LightroomSettings& settings;
    std::vector<Unheld>* unheld;

    // Sets field from the setting, clamped, when it reads.
    void clamped(double& field, const QString& name, double low, double high) const {
        // A setting that does not read leaves the field as it was, be it the default or what an
        // earlier call put there. recipe() relies on this where two settings feed one field.
        const auto value = number(name, settings);
        if (!value) return;
        // The qualified name is needed because this member hides the free function of the same
        // name.
        field = lumivale::LightroomXMP::clamped(*value, low, high);
        // The field differs from the value only if the clamp moved it, so a value exactly on a
        // bound is not noted.
        if (unheld && field != *value) unheld->push_back(unheldValue(name, *value, std::pair(low, high)));
    }
    // A setting the recipe has no field for: only its neutral value comes over.
    void noField(const QString& name, double neutral) const {
        // Nothing is written to the recipe; a value other than neutral is only noted, without a
        // range, so its second text names the setting alone.
        if (const auto value = number(name, settings); value && unheld && *value != neutral)
            unheld->push_back(unheldValue(name, *value, std::nullopt));
    }
};

// Lightroom's sharpening and colour noise amounts start above a floor the recipe calls 0.
void setAboveFloor(double& field, const QString& name, const LightroomSettings& settings, double floor, double span) {
    // An amount at or below the floor leaves the field at its default instead of writing 0. Above
    // it, the span is stretched to 0..100 and rounded: Sharpness 95 with floor 40 and span 110
    // gives 55 / 110 * 100 = 50, and 150 or more gives 100.
    if (const auto value = number(name, settings); value && *value > floor)
        field = std::min(100.0, std::round((*value - floor) / span * 100));
}

// The setting's 0..20 becomes 0..100 by a factor of 5: 7 gives 35, 25 is first cut to 20 and gives
// 100, and a negative amount gives 0.
void setDefringe(double& field, const QString& name, const LightroomSettings& settings) {
    if (const auto value = number(name, settings)) field = *value <= 0 ? 0 : std::min(*value, 20.0) * 5;
}

// A curve that curve() turns down leaves the recipe's own default curve in place, not an empty
// one.
void setCurve(std::vector<CurvePoint>& field, const QString& name, const LightroomSettings& settings) {
    if (auto points = curve(name, settings)) field = std::move(*points);
}

void mapWhiteBalance(EditRecipe& recipe, const LightroomSettings& settings, const AsShotLookup& asShot) {
    // Relative settings win over an absolute Temperature and need no as-shot values, so this
    // branch returns before the lookup can be called. They are already on the recipe's scale and
    // are only clamped.
    if (const auto incremental = number(QStringLiteral("IncrementalTemperature"), settings)) {
        recipe.whiteBalance.temperature = clamped(*incremental, -100, 100);
        const auto tint = number(QStringLiteral("IncrementalTint"), settings);
        // Once a relative temperature is present, a missing relative tint means 0.
        recipe.whiteBalance.tint = tint ? clamped(*tint, -100, 100) : 0;
        return;
    }
    const auto kelvin = number(QStringLiteral("Temperature"), settings);
    // A temperature of 0 K or less has no logarithm: it says nothing usable.
    if (!kelvin || *kelvin <= 0) return;
    // A missing mode counts as "Custom", so a Temperature that stands alone is still used.
    const QString mode = settings.value(QStringLiteral("WhiteBalance"), QStringLiteral("Custom"));
    if (mode == QLatin1StringView("As Shot") || !asShot) return;
    // The lookup comes after every check that can do without it, and this is the one place that
    // calls it. If it gives nothing, or values that are not finite, the white balance stays at its
    // default.
    const auto shot = asShot();
    if (!shot || !std::isfinite(shot->temperature) || !std::isfinite(shot->tint)) return;
    // The recipe's temperature is a ratio to the as-shot one on a log scale: 100 stands for 1.2
    // doublings. With 5000 K as shot, a setting of 10000 K is one doubling, 100 / 1.2 = 83.3,
    // rounded to 83; 2500 K gives -83. Raising the divisor to at least 1000 keeps a zero or
    // negative as-shot value out of the division and the logarithm.
    const double temperature = std::round(std::log2(*kelvin / std::max(shot->temperature, 1000.0)) * 100 / 1.2);
    recipe.whiteBalance.temperature = clamped(temperature, -100, 100);
    // Tint is a plain difference from the as-shot tint, 1.5 units to one of the recipe's: 25
    // against 10 as shot gives 10. If Tint does not read, the temperature set above still stands.
    if (const auto tint = number(QStringLiteral("Tint"), settings))
        recipe.whiteBalance.tint = clamped(std::round((*tint - shot->tint) / 1.5), -100, 100);
}

void mapCrop(EditRecipe& recipe, const LightroomSettings& settings) {
    if (!isTrue(QStringLiteral("HasCrop"), settings)) return;
    // A crop turned by more than 0.01 is left out entirely, since the rectangle is stored without
    // its angle. unsupported() applies the same limit to report it as "rotated crop", so the two
    // must change together.
    if (const auto angle = number(QStringLiteral("CropAngle"), settings); angle && std::abs(*angle) > 0.01) return;
    const auto left = number(QStringLiteral("CropLeft"), settings);
    const auto top = number(QStringLiteral("CropTop"), settings);
    const auto right = number(QStringLiteral("CropRight"), settings);
    const auto bottom = number(QStringLiteral("CropBottom"), settings);
    // All four edges must read and enclose a positive area. An edge that is missing, or a right
    // edge not beyond the left, leaves the recipe uncropped.
    if (!left || !top || !right || !bottom || !(*right > *left) || !(*bottom > *top)) return;
    // Infinite edges give an infinite or undefined size; the clamp makes a frame of them.
    double width = *right - *left, height = *bottom - *top;
    // number() lets only finite edges through, but the difference of two huge ones can still
    // overflow: 1e308 minus -1e308 is infinite, and the width then becomes 1.
    if (!std::isfinite(width)) width = 1;
    if (!std::isfinite(height)) height = 1;
    // Edges become an origin and a size: left 0.1 and right 0.9 give x 0.1 and width 0.8.
    recipe.geometry.crop = CropRect{std::isfinite(*left) ? *left : 0, std::isfinite(*top) ? *top : 0, width, height}.clamped();
    // The proportions follow from the four edges alone, so no fixed aspect is claimed for them.
    recipe.geometry.aspect = QStringLiteral("free");
}

} // namespace

QString panelName(const QString& setting) {
    // The table is built on the first call and only read afterwards. Initialising a local static
    // is thread-safe, which keeps the function callable from any thread.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        const char* const fixed[][2] = {
            {"Exposure2012", "Exposure"}, {"Contrast2012", "Contrast"}, {"Highlights2012", "Highlights"},
            {"Shadows2012", "Shadows"}, {"Whites2012", "Whites"}, {"Blacks2012", "Blacks"},
            {"Clarity2012", "Clarity"}, {"PostCropVignetteAmount", "Vignette Amount"},
            {"PostCropVignetteMidpoint", "Vignette Midpoint"}, {"PostCropVignetteFeather", "Vignette Feather"},
            {"PostCropVignetteRoundness", "Vignette Roundness"},
            {"PostCropVignetteHighlightContrast", "Vignette Highlights"}, {"GrainAmount", "Grain Amount"},
            {"GrainSize", "Grain Size"}, {"GrainFrequency", "Grain Roughness"}, {"Sharpness", "Sharpening Amount"},
            {"SharpenRadius", "Sharpening Radius"}, {"SharpenDetail", "Sharpening Detail"},
            {"SharpenEdgeMasking", "Sharpening Masking"}, {"LuminanceSmoothing", "Noise Reduction Luminance"},
            {"LuminanceNoiseReductionDetail", "Noise Reduction Detail"},
            {"ColorNoiseReduction", "Noise Reduction Color"},
            {"SplitToningShadowHue", "Color Grading Shadows Hue"},
            {"SplitToningShadowSaturation", "Color Grading Shadows Saturation"},
            {"SplitToningHighlightHue", "Color Grading Highlights Hue"},
            {"SplitToningHighlightSaturation", "Color Grading Highlights Saturation"},
            {"SplitToningBalance", "Color Grading Balance"}, {"ColorGradeBlending", "Color Grading Blending"},
            {"ColorGradeMidtoneHue", "Color Grading Midtones Hue"},
            {"ColorGradeMidtoneSat", "Color Grading Midtones Saturation"},
            {"ColorGradeShadowSat", "Color Grading Shadows Saturation"},
            {"ColorGradeHighlightSat", "Color Grading Highlights Saturation"},
            {"ColorGradeGlobalHue", "Color Grading Global Hue"},
            {"ColorGradeGlobalSat", "Color Grading Global Saturation"},
            {"ColorGradeShadowLum", "Color Grading Shadows Luminance"},
            {"ColorGradeMidtoneLum", "Color Grading Midtones Luminance"},
            {"ColorGradeHighlightLum", "Color Grading Highlights Luminance"},
            {"ColorGradeGlobalLum", "Color Grading Global Luminance"},
            {"ParametricShadows", "Tone Curve Shadows"}, {"ParametricDarks", "Tone Curve Darks"},
            {"ParametricLights", "Tone Curve Lights"}, {"ParametricHighlights", "Tone Curve Highlights"},
        };
        for (const auto& [setting, name] : fixed) n.insert(QString::fromLatin1(setting), QString::fromLatin1(name));
        // The colour mixer, band by band: "HueAdjustmentRed" is "Red Hue".
        const char* const mixer[][2] = {{"HueAdjustment", "Hue"}, {"SaturationAdjustment", "Saturation"},
                                        {"LuminanceAdjustment", "Luminance"}, {"GrayMixer", "B&W Mix"}};
        // The names are composed from HSL::bandNames(), the same list recipe() uses to build the
        // setting names it reads, so the two agree on every band.
        for (const QString& band : HSL::bandNames())
            for (const auto& [prefix, name] : mixer)
                n.insert(QString::fromLatin1(prefix) + band, band + u' ' + QString::fromLatin1(name));
        return n;
    }();
    // The name itself is the fallback, so settings whose panel name is the same, such as "Dehaze"
    // or "Texture", need no entry above.
    return names.value(setting, setting);
}

const QSet<QString>& editKeys() {
    // Built once and shared, so the returned reference stays valid between calls.
    static const QSet<QString> keys{
        QStringLiteral("Exposure2012"),         QStringLiteral("Contrast2012"),   QStringLiteral("Highlights2012"),
        QStringLiteral("Shadows2012"),          QStringLiteral("Whites2012"),     QStringLiteral("Blacks2012"),
        QStringLiteral("Temperature"),          QStringLiteral("IncrementalTemperature"),
        QStringLiteral("Vibrance"),             QStringLiteral("Saturation"),     QStringLiteral("Clarity2012"),
        QStringLiteral("Texture"),              QStringLiteral("Dehaze"),         QStringLiteral("Sharpness"),
        QStringLiteral("LuminanceSmoothing"),   QStringLiteral("ConvertToGrayscale"),
        QStringLiteral("PostCropVignetteAmount"), QStringLiteral("GrainAmount"), QStringLiteral("HasCrop"),
        QStringLiteral("ToneCurvePV2012")};
    return keys;
}

std::optional<double> number(const QString& name, const LightroomSettings& settings) {
    const auto found = settings.constFind(name);
    if (found == settings.cend()) return std::nullopt;
    // A view into the text held by settings, so the trimming below moves its ends without copying
    // or changing the setting.
    QStringView text = *found;
    // The plus sign has to go because from_chars does not accept a leading one: "+0.50" reads as
    // 0.5. Only the ends are trimmed, so the plus inside "1e+2" stays and is valid there.
    const auto trimmed = [](QChar c) { return c == u'+' || c == u' ' || c == u'"'; };
    while (!text.isEmpty() && trimmed(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && trimmed(text.back())) text.chop(1);
    const auto value = parseNumber(text);
    // "inf", "nan" and overflowing text pass parseNumber(), and are stopped here so that no caller
    // has to check for them.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool isTrue(const QString& name, const LightroomSettings& settings) {
    const auto found = settings.constFind(name);
    // The text is compared untrimmed, and other ways of saying yes, such as "1", do not count.
    return found != settings.cend() && found->toLower() == QLatin1StringView("true");
}

std::optional<std::vector<CurvePoint>> curve(const QString& name, const LightroomSettings& settings) {
    const auto found = settings.constFind(name);
    if (found == settings.cend()) return std::nullopt;
    // Pieces that are no number are skipped; a number that is not finite still takes its place in a pair,
    // so that the pairs after it stay as written, and its point is dropped.
    std::vector<double> numbers;
    const QStringView text = *found;
    qsizetype start = 0;
    const auto separator = [](QChar c) {
        return c == u',' || c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
    };
    // The loop runs one step past the last character so that the end of the text closes the final
    // piece just as a separator would.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separator(text[i])) continue;
        // Separators in a row, as in "0, 0", leave an empty piece between them, which is skipped
        // here.
        if (i > start) {
            QStringView piece = text.sliced(start, i - start);
            // A single leading plus is dropped for from_chars. A piece that is only "+" becomes
            // empty and parseNumber() gives nothing for it.
            if (piece.front() == u'+') piece = piece.sliced(1);
            if (const auto value = parseNumber(piece)) numbers.push_back(*value);
        }
        start = i + 1;
    }
    // The count is checked before pairing, which lets the loop below read i + 1 without a bounds
    // check.
    if (numbers.size() < 4 || numbers.size() % 2 != 0) return std::nullopt;
    std::vector<CurvePoint> points;
    points.reserve(numbers.size() / 2);
    const auto onScale = [](double v) { return v >= 0 && v <= 255; }; // false for NaN and infinities
    // A point is kept or dropped as a pair. "0, 0, 128, 140, 255, 255" gives (0, 0), about (0.502,
    // 0.549) and (1, 1); with "inf" in place of 128 the middle point goes and the other two still
    // make a curve.
    for (size_t i = 0; i < numbers.size(); i += 2)
        if (onScale(numbers[i]) && onScale(numbers[i + 1])) points.push_back({numbers[i] / 255, numbers[i + 1] / 255});
    if (points.size() < 2) return std::nullopt;
    // Points that share an x keep the order they were written in.
    std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    return points;
}

EditRecipe recipe(const LightroomSettings& settings, const AsShotLookup& asShot, std::vector<Unheld>* unheld) {
    EditRecipe r;
    const FieldReader read{settings, unheld};
    read.clamped(r.tone.exposure, QStringLiteral("Exposure2012"), -5, 5);
    read.clamped(r.tone.contrast, QStringLiteral("Contrast2012"), -100, 100);
    read.clamped(r.tone.highlights, QStringLiteral("Highlights2012"), -100, 100);
    read.clamped(r.tone.shadows, QStringLiteral("Shadows2012"), -100, 100);
    read.clamped(r.tone.whites, QStringLiteral("Whites2012"), -100, 100);
    read.clamped(r.tone.blacks, QStringLiteral("Blacks2012"), -100, 100);
    read.clamped(r.color.vibrance, QStringLiteral("Vibrance"), -100, 100);
    read.clamped(r.color.saturation, QStringLiteral("Saturation"), -100, 100);
    // Either setting is enough to make the photo monochrome. This must be decided before the band
    // loop below, which reads it.
    r.color.monochrome = isTrue(QStringLiteral("ConvertToGrayscale"), settings) ||
                         settings.value(QStringLiteral("Treatment")) == QLatin1StringView("Black & White");

    const QStringList& bands = HSL::bandNames();
    // The loop index picks both the name and the array slot, so the order of bandNames() has to
    // match the order of the recipe's HSL arrays.
    for (int band = 0; band < HSL::bandCount; ++band) {
        const QString& bandName = bands[band];
        read.clamped(r.hsl.hue[size_t(band)], QStringLiteral("HueAdjustment") + bandName, -100, 100);
        read.clamped(r.hsl.saturation[size_t(band)], QStringLiteral("SaturationAdjustment") + bandName, -100,
                     100);
        read.clamped(r.hsl.luminance[size_t(band)], QStringLiteral("LuminanceAdjustment") + bandName, -100,
                     100);
        // In monochrome the grey mix shares the luminance slot. It is read after
        // LuminanceAdjustment so that it replaces that value when present; without it the
        // luminance read above remains. In a colour photo GrayMixer is not read.
        if (r.color.monochrome)
            read.clamped(r.hsl.luminance[size_t(band)], QStringLiteral("GrayMixer") + bandName, -100, 100);
    }

    read.clamped(r.effects.clarity, QStringLiteral("Clarity2012"), -100, 100);
    read.clamped(r.effects.texture, QStringLiteral("Texture"), -100, 100);
    // The field starts at 0, so a Dehaze of -20 becomes 0 and is noted as "negative Dehaze". The
    // vignette roundness below is treated the same way.
    read.clamped(r.effects.dehaze, QStringLiteral("Dehaze"), 0, 100);
    read.clamped(r.effects.vignette, QStringLiteral("PostCropVignetteAmount"), -100, 100);
    read.clamped(r.effects.vignetteMidpoint, QStringLiteral("PostCropVignetteMidpoint"), 0, 100);
    read.clamped(r.effects.vignetteFeather, QStringLiteral("PostCropVignetteFeather"), 0, 100);
    read.clamped(r.effects.vignetteRoundness, QStringLiteral("PostCropVignetteRoundness"), 0, 100);
    read.clamped(r.effects.vignetteHighlights, QStringLiteral("PostCropVignetteHighlightContrast"), 0, 100);
    read.clamped(r.effects.grain, QStringLiteral("GrainAmount"), 0, 100);
    read.clamped(r.effects.grainSize, QStringLiteral("GrainSize"), 0, 100);
    read.clamped(r.effects.grainRoughness, QStringLiteral("GrainFrequency"), 0, 100);

    // Sharpness runs from the floor of 40 to 150, so 62 becomes 22 / 110 * 100 = 20.
    setAboveFloor(r.detail.sharpen, QStringLiteral("Sharpness"), settings, 40, 110);
    read.clamped(r.detail.sharpenRadius, QStringLiteral("SharpenRadius"), 0.5, 3);
    read.clamped(r.detail.sharpenMasking, QStringLiteral("SharpenEdgeMasking"), 0, 100);
    read.clamped(r.detail.sharpenDetail, QStringLiteral("SharpenDetail"), 0, 100);
    read.clamped(r.detail.noise, QStringLiteral("LuminanceSmoothing"), 0, 100);
    read.clamped(r.detail.noiseDetail, QStringLiteral("LuminanceNoiseReductionDetail"), 0, 100);
    // Here the floor is 25 and the span 75: 40 becomes 15 / 75 * 100 = 20, while 25 itself leaves
    // the default.
    setAboveFloor(r.detail.colorNoise, QStringLiteral("ColorNoiseReduction"), settings, 25, 75);
    // This is compared as text, not as a number: "0" turns the correction off, other text turns it
    // on, and a missing setting keeps the default.
    if (const auto lens = settings.constFind(QStringLiteral("LensProfileEnable")); lens != settings.cend())
        r.detail.lensCorrection = *lens != QLatin1StringView("0");
    setDefringe(r.detail.defringePurple, QStringLiteral("DefringePurpleAmount"), settings);
    setDefringe(r.detail.defringeGreen, QStringLiteral("DefringeGreenAmount"), settings);

    read.clamped(r.grade.shadowHue, QStringLiteral("SplitToningShadowHue"), 0, 360);
    read.clamped(r.grade.shadowAmount, QStringLiteral("SplitToningShadowSaturation"), 0, 100);
    read.clamped(r.grade.highlightHue, QStringLiteral("SplitToningHighlightHue"), 0, 360);
    read.clamped(r.grade.highlightAmount, QStringLiteral("SplitToningHighlightSaturation"), 0, 100);
    read.clamped(r.grade.midHue, QStringLiteral("ColorGradeMidtoneHue"), 0, 360);
    read.clamped(r.grade.midAmount, QStringLiteral("ColorGradeMidtoneSat"), 0, 100);
    read.clamped(r.grade.balance, QStringLiteral("SplitToningBalance"), -100, 100);
    read.clamped(r.grade.blending, QStringLiteral("ColorGradeBlending"), 0, 100);
    // Newer presets may name the wheels' saturations only this way.
    if (!number(QStringLiteral("SplitToningShadowSaturation"), settings))
        read.clamped(r.grade.shadowAmount, QStringLiteral("ColorGradeShadowSat"), 0, 100);
    // The split toning saturation takes precedence whenever it reads as a number, even as 0. The
    // newer name is consulted only if it is missing or unreadable, as for the shadows above.
    if (!number(QStringLiteral("SplitToningHighlightSaturation"), settings))
        read.clamped(r.grade.highlightAmount, QStringLiteral("ColorGradeHighlightSat"), 0, 100);
    read.clamped(r.grade.globalHue, QStringLiteral("ColorGradeGlobalHue"), 0, 360);
    read.clamped(r.grade.globalAmount, QStringLiteral("ColorGradeGlobalSat"), 0, 100);
    read.clamped(r.grade.shadowLuminance, QStringLiteral("ColorGradeShadowLum"), -100, 100);
    read.clamped(r.grade.midLuminance, QStringLiteral("ColorGradeMidtoneLum"), -100, 100);
    read.clamped(r.grade.highlightLuminance, QStringLiteral("ColorGradeHighlightLum"), -100, 100);
    // The recipe has no global luminance, so a value other than 0 can only be noted.
    read.noField(QStringLiteral("ColorGradeGlobalLum"), 0);

    // The point curves and the four parametric regions below go to separate fields, so a photo may
    // carry both.
    setCurve(r.curves.rgb, QStringLiteral("ToneCurvePV2012"), settings);
    setCurve(r.curves.red, QStringLiteral("ToneCurvePV2012Red"), settings);
    setCurve(r.curves.green, QStringLiteral("ToneCurvePV2012Green"), settings);
    setCurve(r.curves.blue, QStringLiteral("ToneCurvePV2012Blue"), settings);
    read.clamped(r.curves.regionShadows, QStringLiteral("ParametricShadows"), -100, 100);
    read.clamped(r.curves.regionDarks, QStringLiteral("ParametricDarks"), -100, 100);
    read.clamped(r.curves.regionLights, QStringLiteral("ParametricLights"), -100, 100);
    read.clamped(r.curves.regionHighlights, QStringLiteral("ParametricHighlights"), -100, 100);

    // This is the one step that may call the lookup, and it does so at most once.
    mapWhiteBalance(r, settings, asShot);
    mapCrop(r, settings);
    return r;
}

bool isUntouched(const EditRecipe& recipe) {
    EditRecipe compared = recipe;
    // Works on a copy, so the caller's recipe keeps its own lens setting. Resetting the field to
    // the default of a fresh Detail makes it equal on both sides whatever it was, leaving the
    // other fields to decide.
    compared.detail.lensCorrection = Detail{}.lensCorrection;
    return compared.isDefault();
}

QStringList unsupported(const LightroomSettings& settings) {
    QStringList names;
    // An empty list ("RetouchInfo = { }" on every untouched photo of a catalog) uses nothing.
    const auto anyPresent = [&](std::initializer_list<const char*> keys) {
        // One key with text left after trimming is enough; an absent key and a blank one count
        // alike as unused.
        return std::any_of(keys.begin(), keys.end(), [&](const char* key) {
            const auto found = settings.constFind(QLatin1StringView(key));
            return found != settings.cend() && !found->trimmed().isEmpty();
        });
    };
    if (anyPresent({"MaskGroupBasedCorrections", "GradientBasedCorrections", "CircularGradientBasedCorrections",
                    "PaintBasedCorrections"}))
        names.append(QStringLiteral("masks"));
    if (anyPresent({"RetouchInfo", "RetouchAreas"})) names.append(QStringLiteral("spot removal"));
    if (isTrue(QStringLiteral("HasCrop"), settings)) {
        // These are the crops mapCrop() leaves out because of their angle. At 0.005 degrees a crop
        // counts as straight and is not listed.
        if (const auto angle = number(QStringLiteral("CropAngle"), settings); angle && std::abs(*angle) > 0.01)
            names.append(QStringLiteral("rotated crop"));
    }
    // The flag gathers the findings of all the perspective settings, so that several of them still
    // add the name only once.
    bool perspective = false;
    for (const char* key : {"PerspectiveVertical", "PerspectiveHorizontal", "PerspectiveUpright", "PerspectiveRotate",
                            "PerspectiveAspect", "PerspectiveX", "PerspectiveY"})
        if (const auto value = number(QLatin1StringView(key), settings); value && *value != 0) perspective = true;
    // Scale is tested apart from the others because its neutral value is 100, not 0. A missing or
    // unreadable one counts as neutral.
    if (const auto scale = number(QStringLiteral("PerspectiveScale"), settings); scale && *scale != 100) perspective = true;
    if (perspective) names.append(QStringLiteral("perspective"));
    return names;
}

} // namespace lumivale::LightroomXMP
