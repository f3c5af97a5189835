/*
 * Turns an edit recipe, and a few facts about its photo, into what the panel shows: slider rows
 * with their ranges, resets and accessors, and the short texts beside them. It keeps no state
 * beyond constant tables built on first use; everything else arrives as arguments. Several row
 * lists depend on values already in the recipe, so a caller has to ask again after a change to
 * learn which rows now apply. Writes reach a recipe through a row's path, the mutable curve list,
 * or the functions taking a non-const recipe, while reset works on a copy. A missing source is
 * accepted and hides what depends on it.
 */
#include "panel/AdjustPanelRules.h"

#include "analysis/Histogram.h"
#include "catalog/ImagePropertyValues.h"
#include "controls/HistogramMath.h"
#include "render/PhotoSource.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

using Section = AdjustPanelRules::Section;
using Row = AdjustPanelRules::Row;

// Pastes a member path such as tone.exposure into a getter and a setter, so both ends of a row are
// sure to touch the same value. The lambdas capture nothing and work on whichever recipe they are
// handed.
#define FIELD(f) RecipeKeyPath{[](const EditRecipe& r) { return r.f; }, [](EditRecipe& r, double v) { r.f = v; }}

// Exact comparisons of the parts whose own equality overlooks values that change nothing on screen.
bool sameGrade(const ColorGrade& a, const ColorGrade& b) {
    // A hue counts even while its amount is 0, so the section still reads as changed and can be
    // reset. A new member of ColorGrade has to be added to this list, or moving it goes unnoticed.
    return a.shadowHue == b.shadowHue && a.shadowAmount == b.shadowAmount && a.highlightHue == b.highlightHue &&
           a.highlightAmount == b.highlightAmount && a.globalHue == b.globalHue && a.globalAmount == b.globalAmount &&
           a.blending == b.blending && a.midHue == b.midHue && a.midAmount == b.midAmount && a.balance == b.balance &&
           a.shadowLuminance == b.shadowLuminance && a.midLuminance == b.midLuminance &&
           a.highlightLuminance == b.highlightLuminance;
}

bool sameDetail(const Detail& a, const Detail& b) {
    // The midpoint is compared by hand so that a moved one counts even while lens vignetting is 0.
    return a == b && a.lensVignetteMidpoint == b.lensVignetteMidpoint;
}

bool sameEffects(const Effects& a, const Effects& b) {
    // Refinements count without their main slider: a grain size off its default marks the effects
    // as changed even with grain at 0.
    return a.texture == b.texture && a.clarity == b.clarity && a.dehaze == b.dehaze && a.vignette == b.vignette &&
           a.vignetteMidpoint == b.vignetteMidpoint && a.vignetteFeather == b.vignetteFeather &&
           a.vignetteRoundness == b.vignetteRoundness && a.vignetteHighlights == b.vignetteHighlights &&
           a.grain == b.grain && a.grainSize == b.grainSize && a.grainRoughness == b.grainRoughness;
}

// The key comes before decimals and indented here so that plain whole-number rows can omit both.
// Row itself holds the key last, and the braces fill it by position, so a change to the order of
// its members must be followed here.
Row row(const QString& title, RecipeKeyPath path, double lo, double hi, std::optional<double> resetTo,
        const QString& key, int decimals = 0, bool indented = false) {
    return Row{title, path, lo, hi, decimals, resetTo, indented, key};
}

// A whole number of a value that fits one, else none.
std::optional<qint64> wholeNumber(double value) {
    // Converting NaN, an infinity or a value beyond the range of qint64 is undefined, so these are
    // turned away first. The bound of 1e15 lies well inside that range.
    if (!std::isfinite(value) || std::abs(value) > 1e15) return std::nullopt;
    // Halves round away from zero, so 34.5 gives 35. A small positive value such as 0.3 gives 0,
    // which callers must test for if zero is unwelcome.
    return qint64(std::round(value));
}

// Path to one band of one of the mixer's lists. List and band are template arguments, which lets
// the lambdas know them without capturing anything.
template <std::vector<double> HSL::*list, int band>
RecipeKeyPath mixerField() {
    return {[](const EditRecipe& r) {
                const std::vector<double>& values = r.hsl.*list;
                // A list too short to hold the band reads as 0, so an empty list behaves like an
                // untouched mixer.
                return band < int(values.size()) ? values[band] : 0.0;
            },
            [](EditRecipe& r, double v) {
                std::vector<double>& values = r.hsl.*list;
                // The first write to a short list grows it to the full band count. Values already
                // there stay and the new ones start at 0, so writing band 5 of an empty list sets
                // that band alone.
                if (int(values.size()) <= band) values.resize(HSL::bandCount, 0.0);
                values[band] = v;
            }};
}

// Expands the sequence 0, 1, 2 and so on into one path per band, in band order, so that the array
// index equals the band number.
template <std::vector<double> HSL::*list, int... bands>
std::array<RecipeKeyPath, HSL::bandCount> mixerFields(std::integer_sequence<int, bands...>) {
    return {mixerField<list, bands>()...};
}

} // namespace

// The values are placed by position, so their order must match the members of SourceFacts.
SourceFacts SourceFacts::of(const PhotoSource& source) {
    return {source.isRaw(),           source.supportsColorNoise(), source.supportsLensCorrection(),
            source.asShotTemperature(), source.asShotTint(),        source.properties()};
}

// Copies the 256 values of each channel into lists, so the result does not depend on the histogram
// staying alive.
HistogramBins AdjustPanelRules::bins(const Histogram& histogram) {
    const auto list = [](const std::array<float, 256>& values) { return QList<float>(values.begin(), values.end()); };
    return {list(histogram.red), list(histogram.green), list(histogram.blue)};
}

// The list is built on the first call and then shared, so the returned reference stays valid while
// the program runs.
const QList<Section>& AdjustPanelRules::sections() {
    static const QList<Section> all{Section::light,        Section::curve,      Section::whiteBalance, Section::color,
                                    Section::colorMixer,   Section::pointColor, Section::colorGrading, Section::denoise,
                                    Section::detail,       Section::effects};
    return all;
}

// The switch has no default, which lets a compiler warn when a new section lacks a title. These
// texts also form the keys made by openKey.
QString AdjustPanelRules::title(Section section) {
    switch (section) {
    case Section::light: return QStringLiteral("Light");
    case Section::curve: return QStringLiteral("Curve");
    case Section::whiteBalance: return QStringLiteral("White balance");
    case Section::color: return QStringLiteral("Color");
    case Section::colorMixer: return QStringLiteral("Color mixer");
    case Section::pointColor: return QStringLiteral("Point color");
    case Section::colorGrading: return QStringLiteral("Color grading");
    case Section::denoise: return QStringLiteral("Denoise");
    case Section::detail: return QStringLiteral("Detail");
    case Section::effects: return QStringLiteral("Effects");
    }
    return {};
}

// Gives, for example, "panel.White balance". Rewording a title therefore changes the key too, and
// a value stored under the former key would no longer be found.
QString AdjustPanelRules::openKey(Section section) { return QStringLiteral("panel.") + title(section); }

// Compares with the neutral values exactly, with no tolerance, so even an exposure of 0.001 counts
// as changed.
bool AdjustPanelRules::changed(Section section, const EditRecipe& r) {
    switch (section) {
    case Section::light:
        return r.tone.exposure != 0 || r.tone.contrast != 0 || r.tone.highlights != 0 || r.tone.shadows != 0 ||
               r.tone.whites != 0 || r.tone.blacks != 0;
    case Section::curve: return !(r.curves == Curves());
    case Section::whiteBalance: return r.whiteBalance.temperature != 0 || r.whiteBalance.tint != 0;
    case Section::color: return r.color.vibrance != 0 || r.color.saturation != 0 || r.color.monochrome;
    case Section::colorMixer: return !(r.hsl == HSL());
    case Section::pointColor: return !r.points.empty();
    case Section::colorGrading: return !sameGrade(r.grade, ColorGrade());
    // Only the four amounts count. A refinement such as denoiseDetail does not mark the section
    // while the amounts are 0.
    case Section::denoise:
        return r.detail.denoise != 0 || r.detail.aiDenoise != 0 || r.detail.noise != 0 || r.detail.colorNoise != 0;
    case Section::detail: return !sameDetail(r.detail, Detail());
    case Section::effects: return !sameEffects(r.effects, Effects());
    }
    return false;
}

// Neutralises a section in the recipe it is given, so a caller that still needs the edits must
// pass a copy. Except for denoise, reset uses it as well, and a change here alters both.
void AdjustPanelRules::peek(Section section, EditRecipe& r) {
    switch (section) {
    case Section::light: r.tone = Tone(); break;
    case Section::curve: r.curves = Curves(); break;
    // Only the two slider values are zeroed; the white balance is not replaced as a whole.
    case Section::whiteBalance: r.whiteBalance.temperature = r.whiteBalance.tint = 0; break;
    case Section::color:
        r.color.vibrance = r.color.saturation = 0;
        r.color.monochrome = false;
        break;
    case Section::colorMixer: r.hsl = HSL(); break;
    case Section::pointColor: r.points.clear(); break;
    case Section::colorGrading: r.grade = ColorGrade(); break;
    // Zeroing the amounts is enough for changed to report false. The refinements keep their
    // values.
    case Section::denoise: r.detail.denoise = r.detail.aiDenoise = r.detail.noise = r.detail.colorNoise = 0; break;
    case Section::detail: r.detail = Detail(); break;
    case Section::effects: r.effects = Effects(); break;
    }
}

// Works on a copy and leaves the caller's recipe as it was.
EditRecipe AdjustPanelRules::reset(Section section, const EditRecipe& recipe) {
    EditRecipe r = recipe;
    if (section == Section::denoise) {
        // Denoise keeps the older noise reduction's refinements.
        const Detail defaults;
        r.detail.denoise = r.detail.aiDenoise = r.detail.noise = r.detail.colorNoise = 0;
        // These three are left alone by peek, which is why denoise has its own branch: after a
        // reset, raising the amount again starts from default refinements.
        r.detail.denoiseClumps = false;
        r.detail.denoiseDetail = defaults.denoiseDetail;
        r.detail.denoiseColor = defaults.denoiseColor;
        return r;
    }
    peek(section, r);
    return r;
}

// These texts are also what curveChannel reads back, so label and parser stay in step without a
// second table.
QString AdjustPanelRules::label(CurveChannel channel) {
    switch (channel) {
    case CurveChannel::rgb: return QStringLiteral("RGB");
    case CurveChannel::red: return QStringLiteral("Red");
    case CurveChannel::green: return QStringLiteral("Green");
    case CurveChannel::blue: return QStringLiteral("Blue");
    }
    return {};
}

QString AdjustPanelRules::label(MixerMode mode) {
    switch (mode) {
    case MixerMode::hue: return QStringLiteral("Hue");
    case MixerMode::saturation: return QStringLiteral("Saturation");
    case MixerMode::luminance: return QStringLiteral("Luminance");
    }
    return {};
}

// The inverse of label. The match is exact and case-sensitive: "Red" gives the red channel, while
// "red" gives none.
std::optional<AdjustPanelRules::CurveChannel> AdjustPanelRules::curveChannel(const QString& text) {
    for (auto c : {CurveChannel::rgb, CurveChannel::red, CurveChannel::green, CurveChannel::blue})
        if (label(c) == text) return c;
    return std::nullopt;
}

// Matches against the label texts in the same way as curveChannel, so an unknown text gives none
// and no default mode is assumed.
std::optional<AdjustPanelRules::MixerMode> AdjustPanelRules::mixerMode(const QString& text) {
    for (auto m : {MixerMode::hue, MixerMode::saturation, MixerMode::luminance})
        if (label(m) == text) return m;
    return std::nullopt;
}

QColor AdjustPanelRules::channelColour(CurveChannel channel) {
    switch (channel) {
    case CurveChannel::rgb: return Qt::white;
    case CurveChannel::red: return QColor(255, 59, 48);
    case CurveChannel::green: return QColor(52, 199, 89);
    case CurveChannel::blue: return QColor::fromRgbF(0.35f, 0.55f, 1.0f);
    }
    return Qt::white;
}

// Returns a reference into the recipe itself, so writing to it edits the recipe, and it must not
// outlive that recipe. A value outside the enum falls back to the combined RGB curve.
std::vector<CurvePoint>& AdjustPanelRules::curvePoints(EditRecipe& r, CurveChannel channel) {
    switch (channel) {
    case CurveChannel::red: return r.curves.red;
    case CurveChannel::green: return r.curves.green;
    case CurveChannel::blue: return r.curves.blue;
    case CurveChannel::rgb: break;
    }
    return r.curves.rgb;
}

const std::vector<CurvePoint>& AdjustPanelRules::curvePoints(const EditRecipe& r, CurveChannel channel) {
    // Casting const away is acceptable because the other overload only picks a member and writes
    // nothing; the result is const again on return.
    return curvePoints(const_cast<EditRecipe&>(r), channel);
}

const QList<QColor>& AdjustPanelRules::mixerSwatches() {
    static const QList<QColor> swatches{QColor(255, 59, 48),  QColor(255, 149, 0),  QColor(255, 204, 0),
                                        QColor(52, 199, 89),  QColor::fromRgbF(0.2f, 0.8f, 0.8f),
                                        QColor(0, 122, 255),  QColor(175, 82, 222), QColor::fromRgbF(0.9f, 0.2f, 0.7f)};
    return swatches;
}

// The band is known only at run time while mixerField needs it at compile time, so a table of
// paths for each mode is built once and then indexed.
RecipeKeyPath AdjustPanelRules::mixerPath(MixerMode mode, int band) {
    static const auto hue = mixerFields<&HSL::hue>(std::make_integer_sequence<int, HSL::bandCount>());
    static const auto saturation = mixerFields<&HSL::saturation>(std::make_integer_sequence<int, HSL::bandCount>());
    static const auto luminance = mixerFields<&HSL::luminance>(std::make_integer_sequence<int, HSL::bandCount>());
    // Indexing a std::array is unchecked, so the band is held in range first: -1 gives the first
    // band, and a number too large gives the last.
    band = std::clamp(band, 0, HSL::bandCount - 1);
    switch (mode) {
    case MixerMode::hue: return hue[band];
    case MixerMode::luminance: return luminance[band];
    case MixerMode::saturation: break;
    }
    return saturation[band];
}

QList<Row> AdjustPanelRules::lightRows() {
    // Exposure is the one row here with its own range and two decimals. The resets of 0 agree with
    // the tests in changed, so resetting all six rows clears the section's changed state.
    return {row("Exposure", FIELD(tone.exposure), -5, 5, 0.0, "exposure", 2),
            row("Contrast", FIELD(tone.contrast), -100, 100, 0.0, "contrast"),
            row("Highlights", FIELD(tone.highlights), -100, 100, 0.0, "highlights"),
            row("Shadows", FIELD(tone.shadows), -100, 100, 0.0, "shadows"),
            row("Whites", FIELD(tone.whites), -100, 100, 0.0, "whites"),
            row("Blacks", FIELD(tone.blacks), -100, 100, 0.0, "blacks")};
}

QList<Row> AdjustPanelRules::curveRegionRows() {
    return {row("Highlights", FIELD(curves.regionHighlights), -100, 100, 0.0, "regionHighlights"),
            row("Lights", FIELD(curves.regionLights), -100, 100, 0.0, "regionLights"),
            row("Darks", FIELD(curves.regionDarks), -100, 100, 0.0, "regionDarks"),
            row("Shadows", FIELD(curves.regionShadows), -100, 100, 0.0, "regionShadows")};
}

QList<Row> AdjustPanelRules::whiteBalanceRows() {
    return {row("Temperature", FIELD(whiteBalance.temperature), -100, 100, 0.0, "temperature"),
            row("Tint", FIELD(whiteBalance.tint), -100, 100, 0.0, "tint")};
}

QList<Row> AdjustPanelRules::colorRows(const EditRecipe& recipe) {
    // Only the rows go away in monochrome. The recipe keeps its vibrance and saturation, which
    // show again once monochrome is off.
    if (recipe.color.monochrome) return {};
    return {row("Vibrance", FIELD(color.vibrance), -100, 100, 0.0, "vibrance"),
            row("Saturation", FIELD(color.saturation), -100, 100, 0.0, "saturation")};
}

QList<Row> AdjustPanelRules::gradingRows() {
    // Blending runs from 0 to 100 and rests in the middle, at 50; the other rows are signed and
    // rest at 0.
    return {row("Blending", FIELD(grade.blending), 0, 100, 50.0, "blending"),
            row("Balance", FIELD(grade.balance), -100, 100, 0.0, "balance"),
            row("Shadows luminance", FIELD(grade.shadowLuminance), -100, 100, 0.0, "shadowLuminance"),
            row("Midtones luminance", FIELD(grade.midLuminance), -100, 100, 0.0, "midLuminance"),
            row("Highlights luminance", FIELD(grade.highlightLuminance), -100, 100, 0.0, "highlightLuminance")};
}

// Rows appear as their parent value rises above 0. A raw photo that supports color noise, with
// denoise at 0 and noise at 20, gives Amount, Raw noise reduction, Detail, Contrast and Color
// noise.
QList<Row> AdjustPanelRules::denoiseRows(const EditRecipe& recipe, const std::optional<SourceFacts>& source) {
    const Detail& d = recipe.detail;
    // With no source the photo is treated as not raw.
    const bool raw = source && source->isRaw;
    QList<Row> rows{row("Amount", FIELD(detail.denoise), 0, 100, 0.0, "denoise")};
    if (d.denoise > 0) {
        rows.append(row("Detail", FIELD(detail.denoiseDetail), 0, 100, 50.0, "denoiseDetail", 0, true));
        rows.append(row("Color", FIELD(detail.denoiseColor), 0, 100, 50.0, "denoiseColor", 0, true));
    }
    // A raw photo has this slider at any value. Other photos get it only while the recipe already
    // holds some, so the row leaves the list once the value is 0.
    if (raw || d.noise > 0)
        rows.append(row(raw ? "Raw noise reduction" : "Noise reduction (older)", FIELD(detail.noise), 0, 100, 0.0, "noise"));
    if (d.noise > 0) {
        // With both denoise and noise above 0 the list holds two rows titled "Detail". The keys
        // denoiseDetail and noiseDetail tell them apart; a search by title finds the denoise one
        // first.
        rows.append(row("Detail", FIELD(detail.noiseDetail), 0, 100, 50.0, "noiseDetail", 0, true));
        if (raw) rows.append(row("Contrast", FIELD(detail.noiseContrast), 0, 100, 50.0, "noiseContrast", 0, true));
    }
    if (source && source->supportsColorNoise)
        rows.append(row("Color noise", FIELD(detail.colorNoise), 0, 100, 0.0, "colorNoise"));
    // The range starts at 1 because 0 would meet the condition that removes this row, so the
    // slider cannot make itself disappear.
    if (d.aiDenoise > 0) rows.append(row("AI strength", FIELD(detail.aiDenoise), 1, 100, 85.0, "aiDenoise"));
    return rows;
}

// Uses the same condition as the refinements under Amount in denoiseRows; the two should change
// together.
bool AdjustPanelRules::showsCoarseGrain(const EditRecipe& recipe) { return recipe.detail.denoise > 0; }

bool AdjustPanelRules::showsLensCorrection(const std::optional<SourceFacts>& source) {
    return source && source->supportsLensCorrection;
}

// Sharpening is one-sided, so its refinements wait for a value above 0. Lens vignetting is signed,
// so its midpoint shows for any value other than 0.
QList<Row> AdjustPanelRules::detailRows(const EditRecipe& recipe) {
    const Detail& d = recipe.detail;
    QList<Row> rows{row("Sharpening", FIELD(detail.sharpen), 0, 100, 0.0, "sharpen")};
    if (d.sharpen > 0) {
        // The one row here in fractions: 0.5 to 3.0 with one decimal.
        rows.append(row("Radius", FIELD(detail.sharpenRadius), 0.5, 3.0, 1.0, "sharpenRadius", 1, true));
        rows.append(row("Detail", FIELD(detail.sharpenDetail), 0, 100, 25.0, "sharpenDetail", 0, true));
        rows.append(row("Masking", FIELD(detail.sharpenMasking), 0, 100, 0.0, "sharpenMasking", 0, true));
    }
    rows.append(row("Distortion", FIELD(detail.distortion), -100, 100, 0.0, "distortion"));
    rows.append(row("Fringe", FIELD(detail.fringe), -100, 100, 0.0, "fringe"));
    rows.append(row("Lens vignetting", FIELD(detail.lensVignette), -100, 100, 0.0, "lensVignette"));
    if (d.lensVignette != 0)
        rows.append(row("Midpoint", FIELD(detail.lensVignetteMidpoint), 0, 100, 50.0, "lensVignetteMidpoint", 0, true));
    rows.append(row("Defringe purple", FIELD(detail.defringePurple), 0, 100, 0.0, "defringePurple"));
    rows.append(row("Defringe green", FIELD(detail.defringeGreen), 0, 100, 0.0, "defringeGreen"));
    return rows;
}

// The vignette's direction decides its last refinement. With grain at 0, a vignette of -30 gives
// nine rows including Highlights, and one of 30 gives eight without it.
QList<Row> AdjustPanelRules::effectsRows(const EditRecipe& recipe) {
    const Effects& e = recipe.effects;
    QList<Row> rows{row("Texture", FIELD(effects.texture), -100, 100, 0.0, "texture"),
                    row("Clarity", FIELD(effects.clarity), -100, 100, 0.0, "clarity"),
                    row("Dehaze", FIELD(effects.dehaze), 0, 100, 0.0, "dehaze"),
                    row("Vignette", FIELD(effects.vignette), -100, 100, 0.0, "vignette")};
    if (e.vignette != 0) {
        rows.append(row("Midpoint", FIELD(effects.vignetteMidpoint), 0, 100, 50.0, "vignetteMidpoint", 0, true));
        rows.append(row("Feather", FIELD(effects.vignetteFeather), 0, 100, 50.0, "vignetteFeather", 0, true));
        rows.append(row("Roundness", FIELD(effects.vignetteRoundness), 0, 100, 0.0, "vignetteRoundness", 0, true));
        if (e.vignette < 0)
            rows.append(row("Highlights", FIELD(effects.vignetteHighlights), 0, 100, 0.0, "vignetteHighlights", 0, true));
    }
    rows.append(row("Grain", FIELD(effects.grain), 0, 100, 0.0, "grain"));
    if (e.grain > 0) {
        rows.append(row("Size", FIELD(effects.grainSize), 0, 100, 25.0, "grainSize", 0, true));
        rows.append(row("Roughness", FIELD(effects.grainRoughness), 0, 100, 50.0, "grainRoughness", 0, true));
    }
    return rows;
}

std::optional<QString> AdjustPanelRules::cameraSummary(const std::optional<SourceFacts>& source) {
    using namespace ImagePropertyValues;
    if (!source) return std::nullopt;
    const auto exif = dictionary(source->properties, QStringLiteral("{Exif}"));
    if (!exif) return std::nullopt;
    // A camera that does not know a value writes zero for it ("ISO 0 0mm f/0.0"): a part that would
    // read zero or less is left out.
    QStringList parts;
    const QVariant iso = exif->value(QStringLiteral("ISOSpeedRatings"));
    // The ISO value is expected as a list, of which the first entry is used. A bare number is
    // passed over.
    if (iso.typeId() == QMetaType::QVariantList) {
        const QVariantList list = iso.toList();
        if (!list.isEmpty() && isNumber(list.first())) {
            const double v = list.first().toDouble();
            // The fraction is cut off, not rounded, so 125.9 shows as 125. The limits keep out
            // values that would print as 0 or not fit the integer.
            if (std::isfinite(v) && v >= 1 && v < 1e15) parts.append(QStringLiteral("ISO ") + QString::number(qint64(v)));
        }
    }
    // Zero is tested after rounding, so 0.4 is dropped and does not print as "0mm", while 34.6
    // prints as "35mm".
    if (const auto focal = doubleValue(*exif, QStringLiteral("FocalLength")))
        if (const auto mm = wholeNumber(*focal); mm && *mm > 0) parts.append(QString::number(*mm) + QStringLiteral("mm"));
    // 0.05 is the least value that one decimal still shows as 0.1; anything smaller would read
    // "f/0.0". From 10 up the decimal goes: 2.8 gives "f/2.8" and 11 gives "f/11".
    if (const auto f = doubleValue(*exif, QStringLiteral("FNumber")); f && std::isfinite(*f) && *f >= 0.05 && *f < 1e15)
        parts.append(QStringLiteral("f/") + QString::number(*f, 'f', *f < 10 ? 1 : 0));
    if (const auto t = doubleValue(*exif, QStringLiteral("ExposureTime")); t && *t > 0 && std::isfinite(*t)) {
        // Long exposures read as seconds, such as "0.5s", and shorter ones as a fraction: 0.3
        // gives "1/3".
        if (*t >= 0.4) {
            // The upper limit is tested inside this branch on purpose. Joined to the condition
            // above, it would send a huge time to the fraction branch, where 1 / t rounds to 0 and
            // prints "1/0".
            if (*t < 1e15) parts.append(QString::number(*t, 'f', 1) + QStringLiteral("s"));
        } else if (const auto denominator = wholeNumber(1 / *t)) {
            // Here 1 / t is at least 2.5, so the denominator is 3 or more. A time so tiny that its
            // inverse passes 1e15 or overflows has no whole number and adds no part.
            parts.append(QStringLiteral("1/") + QString::number(*denominator));
        }
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral("    "));
}

// These are absolute temperatures and tints, not slider values; presetSliders converts them for
// the photo at hand. Daylight and Flash share 5500 K and differ in tint alone.
const QList<AdjustPanelRules::WhiteBalancePreset>& AdjustPanelRules::whiteBalancePresets() {
    static const QList<WhiteBalancePreset> presets{{"Daylight", 5500, 10}, {"Cloudy", 6500, 10},
                                                   {"Shade", 7500, 10},    {"Tungsten", 2850, 0},
                                                   {"Fluorescent", 3800, 21}, {"Flash", 5500, 0}};
    return presets;
}

QString AdjustPanelRules::presetTitle(const WhiteBalancePreset& preset) {
    return preset.name + QStringLiteral("  ") + QString::number(qint64(std::round(preset.kelvin))) + QStringLiteral(" K");
}

// For a photo shot at 5500 K and tint 10, Tungsten (2850 K, tint 0) gives log2(2850 / 5500) * 100
// / 1.2, about -79.04, and -10 / 1.5, about -6.67, so the sliders become -79 and -7.
std::pair<double, double> AdjustPanelRules::presetSliders(double asShotTemperature, double asShotTint, double kelvin,
                                                          double tint) {
    // The scale is logarithmic: equal ratios of kelvin move the slider equally, and 100 stands for
    // a factor of 2^1.2, about 2.3. The floor of 1000 keeps a zero or negative as-shot temperature
    // out of the division.
    const double temperature = std::log2(kelvin / std::max(1000.0, asShotTemperature)) * 100 / 1.2;
    const double tintValue = (tint - asShotTint) / 1.5;
    // A result that is not finite, as from a preset of 0 K, becomes 0 and not an end of the range.
    // Finite ones are clamped, so a preset too far from the as-shot value stops at -100 or 100.
    const auto held = [](double v) { return std::isfinite(v) ? std::clamp(std::round(v), -100.0, 100.0) : 0.0; };
    return {held(temperature), held(tintValue)};
}

std::optional<QString> AdjustPanelRules::temperatureReadout(const WhiteBalance& balance,
                                                            const std::optional<SourceFacts>& source) {
    if (!source || !source->isRaw) return std::nullopt;
    const double kelvin = balance.kelvin(source->asShotTemperature);
    if (!std::isfinite(kelvin)) return std::nullopt;
    // Rounds to the nearest 50 K: 5520 reads as 5500 K and 5527 as 5550 K.
    QString text = QString::number(qint64(std::round(kelvin / 50) * 50)) + QStringLiteral(" K");
    // Both sliders must be exactly 0, since a moved tint alone already departs from the shot's
    // balance.
    if (balance.temperature == 0 && balance.tint == 0) text += QStringLiteral(" · as shot");
    return text;
}

std::optional<QString> AdjustPanelRules::denoiseNote(std::optional<double> level, bool samePhoto) {
    // Tested before the level is read, so a level measured on a different photo cannot declare
    // this one clean.
    if (!level || !samePhoto) return QStringLiteral("Couldn't read this photo.");
    // Only an exact 0 counts as clean; a level of any other value gives no note.
    if (*level == 0) return QStringLiteral("This photo is clean: nothing to remove.");
    return std::nullopt;
}

namespace {

// Hands out the address of the field so that reading and writing share one switch. The pointer is
// good only while the point stays where it is, so it is used at once and not kept.
double* pointField(PointColor& point, AdjustPanelRules::PointField field) {
    switch (field) {
    case AdjustPanelRules::PointField::hue: return &point.hue;
    case AdjustPanelRules::PointField::saturation: return &point.saturation;
    case AdjustPanelRules::PointField::luminance: return &point.luminance;
    case AdjustPanelRules::PointField::range: return &point.range;
    }
    return &point.hue;
}

} // namespace

// Points are found by id, not position, so removing or reordering others does not redirect a
// slider. An id no longer in the recipe gives the fallback. The const cast serves pointField
// alone; the value is only read.
double AdjustPanelRules::pointColorValue(const EditRecipe& recipe, const QString& id, PointField field, double fallback) {
    for (const PointColor& point : recipe.points)
        if (point.id == id) return *pointField(const_cast<PointColor&>(point), field);
    return fallback;
}

// Returns false and leaves the recipe untouched when the id is gone, so a late write from a slider
// whose point was removed has no effect.
bool AdjustPanelRules::setPointColorValue(EditRecipe& recipe, const QString& id, PointField field, double value) {
    for (PointColor& point : recipe.points)
        if (point.id == id) {
            *pointField(point, field) = value;
            // Stops at the first match, the same one pointColorValue reads, so a value written is
            // the value read back even if an id occurs twice.
            return true;
        }
    return false;
}

} // namespace lumivale
