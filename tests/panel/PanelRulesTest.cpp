/*
 * Checks the stateless rules that turn an edit recipe, plus optional facts about the source photo,
 * into what the adjust panel shows: summary text, slider rows, changed flags, resets and notes.
 * The usual path is to start from a default EditRecipe, set a few fields, call a static rule and
 * compare the result, so a default recipe is the baseline for "unchanged". The withExif and raw
 * helpers build the source facts, and titles flattens rows into strings that can be compared as a
 * list. Missing facts are passed as std::nullopt and kept apart from loaded facts that are merely
 * empty. No widget is created, and no test leaves state for another.
 */
#include "panel/AdjustPanelRules.h"

#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;
using Rules = AdjustPanelRules;
using Section = AdjustPanelRules::Section;

namespace {

// The map goes in as one nested value under "{Exif}", the entry cameraSummary reads. Keys placed
// directly in properties would not be in that map.
SourceFacts withExif(const QVariantMap& exif) {
    SourceFacts facts;
    facts.properties.insert(QStringLiteral("{Exif}"), exif);
    return facts;
}

// The capability flags are set together with isRaw, so one call opens the RAW-dependent rows and
// lens correction. The numbers matter to the white balance readout; row tests call it with no
// arguments.
SourceFacts raw(double asShot = 5000, double tint = 5) {
    SourceFacts facts;
    facts.isRaw = true;
    facts.supportsColorNoise = true;
    facts.supportsLensCorrection = true;
    facts.asShotTemperature = asShot;
    facts.asShotTint = tint;
    return facts;
}

// A trailing ">" marks an indented row, so one list comparison checks titles, order and nesting at
// once: "Radius>" is a Radius row shown under its parent.
QStringList titles(const QList<Rules::Row>& rows) {
    QStringList list;
    for (const auto& row : rows) list.append(row.title + (row.indented ? QStringLiteral(">") : QString()));
    return list;
}

} // namespace

TEST(PanelRules, CameraSummary) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QVariantMap exif;
        std::optional<QString> expected;
    };
    // Parts come out in the fixed order ISO, focal length, aperture, exposure, with four spaces
    // between those present; with no part left the result is nullopt, not an empty string. Focal
    // lengths round to whole millimetres (24.5 gives 25mm), and apertures lose their decimal from
    // 10 up. An exposure of 0.004 gives 1/250 and 0.3 gives 1/3, since 1 / 0.3 = 3.33, but 0.4 is
    // already written as seconds. A focal length of 0.4 or an aperture of 0.04 would round to
    // zero, so both are dropped like a real zero.
    const QList<Case> cases{
        {{{"ISOSpeedRatings", QVariantList{400}}, {"FocalLength", 35.0}, {"FNumber", 2.8}, {"ExposureTime", 0.004}},
         QStringLiteral("ISO 400    35mm    f/2.8    1/250")},
        {{{"FNumber", 8.0}}, QStringLiteral("f/8.0")},
        {{{"FNumber", 10.0}}, QStringLiteral("f/10")},
        {{{"FNumber", 16}}, QStringLiteral("f/16")},
        {{{"ExposureTime", 0.4}}, QStringLiteral("0.4s")},
        {{{"ExposureTime", 2.0}}, QStringLiteral("2.0s")},
        {{{"ExposureTime", 0.3}}, QStringLiteral("1/3")},
        {{{"ExposureTime", 0.0}}, std::nullopt},
        {{{"ExposureTime", -1.0}}, std::nullopt},
        {{{"FocalLength", 24.5}}, QStringLiteral("25mm")},
        {{{"ISOSpeedRatings", QVariantList{}}}, std::nullopt},
        {{{"ISOSpeedRatings", QStringLiteral("400")}, {"FNumber", QStringLiteral("2.8")}}, std::nullopt},
        // Numbers that are not finite or too large for a whole number are left out.
        {{{"FocalLength", inf}, {"ExposureTime", 1e-300}, {"FNumber", 5.6}}, QStringLiteral("f/5.6")},
        {{{"ISOSpeedRatings", QVariantList{std::numeric_limits<double>::quiet_NaN()}}}, std::nullopt},
        // Zeros stand for values the camera did not know: they are left out, as are negatives.
        {{{"ISOSpeedRatings", QVariantList{0}}, {"FocalLength", 0.0}, {"FNumber", 0.0}, {"ExposureTime", 0.0}}, std::nullopt},
        {{{"ISOSpeedRatings", QVariantList{0}}, {"FocalLength", 0.4}, {"FNumber", 0.04}, {"ExposureTime", 0.01}},
         QStringLiteral("1/100")},
        {{{"ISOSpeedRatings", QVariantList{-100}}, {"FocalLength", -35.0}, {"FNumber", -2.8}, {"ExposureTime", 1.0}},
         QStringLiteral("1.0s")},
        {{{"ISOSpeedRatings", QVariantList{100}}, {"FocalLength", 0.0}, {"FNumber", 4.0}}, QStringLiteral("ISO 100    f/4.0")},
    };
    for (const Case& c : cases) EXPECT_EQ(Rules::cameraSummary(withExif(c.exif)), c.expected) << c.expected.value_or("none").toStdString();
    // Three more ways to have no camera data: no facts at all, facts with no "{Exif}" entry, and
    // below, an entry that holds text where a map is expected. Each gives nullopt.
    EXPECT_EQ(Rules::cameraSummary(std::nullopt), std::nullopt);
    EXPECT_EQ(Rules::cameraSummary(SourceFacts{}), std::nullopt);
    SourceFacts notAMap;
    notAMap.properties.insert("{Exif}", QStringLiteral("text"));
    EXPECT_EQ(Rules::cameraSummary(notAMap), std::nullopt);
}

TEST(PanelRules, WhiteBalancePresetsAndReadout) {
    const auto daylight = Rules::whiteBalancePresets().first();
    EXPECT_EQ(Rules::presetTitle(daylight), "Daylight  5500 K");
    // Slider values are offsets from the photo's own as-shot values, so the same preset needs
    // different positions on different photos. From 5000 K the 5500 K preset needs temperature 11,
    // and the readout below turns 11 back into 5500 K.
    EXPECT_EQ(Rules::presetSliders(5000, 5, daylight.kelvin, daylight.tint), std::make_pair(11.0, 3.0));
    WhiteBalance balance{11, 3};
    EXPECT_EQ(Rules::temperatureReadout(balance, raw(5000, 5)), QStringLiteral("5500 K"));
    const auto shade = Rules::whiteBalancePresets()[2];
    const auto [temperature, tint] = Rules::presetSliders(2000, 0, shade.kelvin, shade.tint);
    EXPECT_EQ(temperature, 100);
    EXPECT_EQ(tint, 7);
    // The readout is worked out from the slider and the as-shot temperature, not taken from the
    // preset: position 100 on a 2000 K photo reads 4600 K.
    EXPECT_EQ(Rules::temperatureReadout(WhiteBalance{temperature, tint}, raw(2000, 0)), QStringLiteral("4600 K"));
    // Below 1000 K the preset takes 1000 K.
    EXPECT_EQ(Rules::presetSliders(500, 0, 1000, 0).first, 0);
    const QString asShot = QStringLiteral(" · as shot");
    // The readout rounds to the nearest 50 K with halves going up: 5474 / 50 = 109.48 gives 5450,
    // while 5475 / 50 = 109.5 gives 5500. The suffix needs both sliders at zero, so a tint of 1
    // alone removes it further down.
    EXPECT_EQ(Rules::temperatureReadout({}, raw(5474)), "5450 K" + asShot);
    EXPECT_EQ(Rules::temperatureReadout({}, raw(5475)), "5500 K" + asShot);
    EXPECT_EQ(Rules::temperatureReadout({}, raw(5479)), "5500 K" + asShot);
    EXPECT_EQ(Rules::temperatureReadout({0, 1}, raw(5479)), "5500 K");
    EXPECT_EQ(Rules::temperatureReadout({}, SourceFacts{}), std::nullopt); // not RAW
    EXPECT_EQ(Rules::temperatureReadout({}, std::nullopt), std::nullopt);  // not loaded
}

TEST(PanelRules, DenoiseRows) {
    EditRecipe r;
    EXPECT_EQ(titles(Rules::denoiseRows(r, std::nullopt)), QStringList{"Amount"});
    EXPECT_EQ(titles(Rules::denoiseRows(r, SourceFacts{})), QStringList{"Amount"});
    EXPECT_EQ(titles(Rules::denoiseRows(r, raw())), (QStringList{"Amount", "Raw noise reduction", "Color noise"}));
    // The same noise field feeds two different rows. Without RAW facts a non-zero value brings up
    // the "older" row, which is hidden at zero; for a RAW photo the main row is there anyway and
    // the value only opens its sub-rows.
    r.detail.noise = 10;
    EXPECT_EQ(titles(Rules::denoiseRows(r, std::nullopt)), (QStringList{"Amount", "Noise reduction (older)", "Detail>"}));
    EXPECT_EQ(titles(Rules::denoiseRows(r, SourceFacts{})), (QStringList{"Amount", "Noise reduction (older)", "Detail>"}));
    EXPECT_EQ(titles(Rules::denoiseRows(r, raw())),
              (QStringList{"Amount", "Raw noise reduction", "Detail>", "Contrast>", "Color noise"}));
    // Starting over clears noise, so the rows below come from the denoise and aiDenoise values
    // alone.
    r = EditRecipe();
    r.detail.denoise = 20;
    r.detail.aiDenoise = 85;
    EXPECT_EQ(titles(Rules::denoiseRows(r, SourceFacts{})), (QStringList{"Amount", "Detail>", "Color>", "AI strength"}));
    EXPECT_TRUE(Rules::showsCoarseGrain(r));
    const auto ai = Rules::denoiseRows(r, SourceFacts{}).last();
    EXPECT_EQ(ai.lo, 1); // the strength reaches 0 only through Remove or a reset
    EXPECT_EQ(ai.resetTo, 85);
}

TEST(PanelRules, DetailAndEffectsRows) {
    EditRecipe r;
    const QStringList plainDetail{"Sharpening", "Distortion", "Fringe", "Lens vignetting", "Defringe purple", "Defringe green"};
    EXPECT_EQ(titles(Rules::detailRows(r)), plainDetail);
    // A parent slider opens its sub-rows when it is not zero, whichever way it was moved:
    // lensVignette at -30 brings in Midpoint just as sharpen at 10 brings in three rows.
    r.detail.sharpen = 10;
    r.detail.lensVignette = -30;
    EXPECT_EQ(titles(Rules::detailRows(r)),
              (QStringList{"Sharpening", "Radius>", "Detail>", "Masking>", "Distortion", "Fringe", "Lens vignetting",
                           "Midpoint>", "Defringe purple", "Defringe green"}));
    // Index 1 is Radius only while sharpen is non-zero. With sharpen at 0 the same index would be
    // Distortion.
    EXPECT_EQ(Rules::detailRows(r)[1].decimals, 1);
    EXPECT_EQ(Rules::detailRows(r)[1].lo, 0.5);
    EXPECT_FALSE(Rules::showsLensCorrection(SourceFacts{}));
    EXPECT_FALSE(Rules::showsLensCorrection(std::nullopt));
    EXPECT_TRUE(Rules::showsLensCorrection(raw()));

    EditRecipe e;
    EXPECT_EQ(titles(Rules::effectsRows(e)), (QStringList{"Texture", "Clarity", "Dehaze", "Vignette", "Grain"}));
    e.effects.vignette = -20;
    e.effects.grain = 5;
    EXPECT_EQ(titles(Rules::effectsRows(e)), (QStringList{"Texture", "Clarity", "Dehaze", "Vignette", "Midpoint>", "Feather>",
                                                          "Roundness>", "Highlights>", "Grain", "Size>", "Roughness>"}));
    // Highlights belongs to a negative vignette. Turning the amount from -20 to 20 must take that
    // row away even though the vignette is still active.
    e.effects.vignette = 20;
    EXPECT_EQ(titles(Rules::effectsRows(e)).count("Highlights>"), 0);
    EXPECT_EQ(Rules::effectsRows(e)[2].lo, 0); // Dehaze does not go below 0
}

// Each case edits a fresh recipe and lists the complete set of sections that must report a change.
// Sections outside the list are checked too, so an extra flag fails just like a missing one. The
// comparison has no tolerance: 1e-9 counts as an edit. Denoise and Detail overlap, so a denoise
// amount flags both, while a refinement such as denoiseDetail flags Detail alone.
TEST(PanelRules, ChangedFlagsAreExact) {
    struct Case {
        const char* name;
        std::function<void(EditRecipe&)> edit;
        QList<Section> changed;
    };
    const QList<Case> cases{
        {"nothing", [](EditRecipe&) {}, {}},
        {"a tiny exposure", [](EditRecipe& r) { r.tone.blacks = 1e-9; }, {Section::light}},
        {"denoise amount", [](EditRecipe& r) { r.detail.denoise = 10; }, {Section::denoise, Section::detail}},
        {"AI strength only", [](EditRecipe& r) { r.detail.aiDenoise = 85; }, {Section::denoise, Section::detail}},
        {"a refinement only", [](EditRecipe& r) { r.detail.denoiseDetail = 60; }, {Section::detail}},
        {"coarse grain only", [](EditRecipe& r) { r.detail.denoiseClumps = true; }, {Section::detail}},
        {"lens vignette midpoint alone", [](EditRecipe& r) { r.detail.lensVignetteMidpoint = 70; }, {Section::detail}},
        {"black and white", [](EditRecipe& r) { r.color.monochrome = true; }, {Section::color}},
        {"a grade hue with no amount", [](EditRecipe& r) { r.grade.midHue = 90; }, {Section::colorGrading}},
        {"feather with no vignette", [](EditRecipe& r) { r.effects.vignetteFeather = 60; }, {Section::effects}},
        {"one mixer value", [](EditRecipe& r) { r.hsl.luminance[4] = 1; }, {Section::colorMixer}},
        {"a point colour", [](EditRecipe& r) { r.points.push_back(PointColor({0.5, 0.2, 0.1})); }, {Section::pointColor}},
        {"a curve region", [](EditRecipe& r) { r.curves.regionDarks = 5; }, {Section::curve}},
        {"tint", [](EditRecipe& r) { r.whiteBalance.tint = -1; }, {Section::whiteBalance}},
    };
    for (const Case& c : cases) {
        EditRecipe r;
        c.edit(r);
        for (const Section s : Rules::sections())
            EXPECT_EQ(Rules::changed(s, r), c.changed.contains(s)) << c.name << " / " << Rules::title(s).toStdString();
    }
    EXPECT_TRUE(EditRecipe().isUnedited());
}

TEST(PanelRules, ResetsAndPeeks) {
    EditRecipe r;
    r.detail.denoise = 30;
    r.detail.aiDenoise = 70;
    r.detail.denoiseClumps = true;
    r.detail.denoiseDetail = 10;
    r.detail.noiseDetail = 20;
    r.detail.noiseContrast = 30;
    r.detail.noise = 40;
    r.detail.sharpen = 50;
    // The result is a new recipe and r keeps its values, which the peek and the Detail reset
    // further down rely on. Reset means back to defaults, not to zero: denoiseDetail goes from 10
    // to 50.
    const EditRecipe denoised = Rules::reset(Section::denoise, r);
    EXPECT_EQ(denoised.detail.denoise, 0);
    EXPECT_EQ(denoised.detail.aiDenoise, 0);
    EXPECT_FALSE(denoised.detail.denoiseClumps);
    EXPECT_EQ(denoised.detail.denoiseDetail, 50);
    EXPECT_EQ(denoised.detail.noise, 0);
    EXPECT_EQ(denoised.detail.noiseDetail, 20); // kept
    EXPECT_EQ(denoised.detail.noiseContrast, 30);
    EXPECT_EQ(denoised.detail.sharpen, 50);
    // The eye takes away only the four values.
    EditRecipe peeked = r;
    // Unlike reset, peek changes the recipe it is given, so it runs on a copy. Refinements stay at
    // 10 and true, yet the Denoise flag still goes off, because that flag does not look at them.
    Rules::peek(Section::denoise, peeked);
    EXPECT_EQ(peeked.detail.denoiseDetail, 10);
    EXPECT_TRUE(peeked.detail.denoiseClumps);
    EXPECT_FALSE(Rules::changed(Section::denoise, peeked));
    // Detail takes the whole part: AI Denoise off, lens correction back on.
    r.detail.lensCorrection = false;
    const EditRecipe detail = Rules::reset(Section::detail, r);
    EXPECT_EQ(detail.detail.aiDenoise, 0);
    EXPECT_TRUE(detail.detail.lensCorrection);
    EXPECT_FALSE(Rules::changed(Section::detail, detail));
    // Every reset leaves its section unchanged and the rest alone.
    EditRecipe all;
    // These edits flag the sections other than Denoise and Detail. A reset that reached into a
    // neighbour would turn that neighbour's flag off and so be caught by the loop.
    all.tone.exposure = 1;
    all.curves.red = {{0, 0.1}, {1, 1}};
    all.whiteBalance.temperature = 5;
    all.color.vibrance = 3;
    all.hsl.hue[2] = 7;
    all.points.push_back(PointColor({0.1, 0.2, 0.3}));
    all.grade.shadowAmount = 20;
    all.effects.grain = 5;
    all.effects.grainSize = 80;
    for (const Section s : Rules::sections()) {
        const EditRecipe after = Rules::reset(s, all);
        EXPECT_FALSE(Rules::changed(s, after)) << Rules::title(s).toStdString();
        for (const Section other : Rules::sections()) {
            // Denoise and Detail edit the same detail part of the recipe, so resetting one may
            // rightly change the other's flag. That pair is left out in both directions.
            const bool shared = (s == Section::detail && other == Section::denoise) ||
                                (s == Section::denoise && other == Section::detail);
            if (other != s && !shared) {
                EXPECT_EQ(Rules::changed(other, after), Rules::changed(other, all)) << Rules::title(s).toStdString();
            }
        }
    }
}

TEST(PanelRules, MixerPathsAndPointColours) {
    EditRecipe r;
    // A path names a mode and a position, not a recipe, so one path object can read or write
    // whichever recipe it is handed. The mode picks the list and 4 picks the entry in it.
    const RecipeKeyPath aquaHue = Rules::mixerPath(Rules::MixerMode::hue, 4);
    aquaHue.set(r, 30);
    EXPECT_EQ(r.hsl.hue[4], 30);
    EXPECT_EQ(Rules::mixerPath(Rules::MixerMode::luminance, 4).get(r), 0);
    // A list made short in code reads 0 there and is padded before a write.
    r.hsl.saturation = {1, 2};
    const RecipeKeyPath magenta = Rules::mixerPath(Rules::MixerMode::saturation, 7);
    EXPECT_EQ(magenta.get(r), 0);
    // Position 7 lies past the two stored values. The write fills positions 2 to 6 with zeros,
    // keeps 1 and 2, and puts 9 last.
    magenta.set(r, 9);
    EXPECT_EQ(r.hsl.saturation, (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 9}));

    PointColor point({0.2, 0.4, 0.6});
    r.points.push_back(point);
    using Field = Rules::PointField;
    // Points are found by id, not by index. The last argument is the value returned when no point
    // has that id, as for "gone" below.
    EXPECT_EQ(Rules::pointColorValue(r, point.id, Field::range, 50), 50);
    EXPECT_TRUE(Rules::setPointColorValue(r, point.id, Field::luminance, -20));
    EXPECT_EQ(r.points[0].luminance, -20);
    EXPECT_EQ(Rules::pointColorValue(r, "gone", Field::range, 50), 50);
    const EditRecipe before = r;
    // An unknown id returns false and must leave the recipe equal to the copy taken just before;
    // no point is created for it.
    EXPECT_FALSE(Rules::setPointColorValue(r, "gone", Field::hue, 10));
    EXPECT_EQ(r, before);

    // Names match with their exact case, so "green" finds no channel.
    EXPECT_EQ(Rules::curveChannel("Green"), Rules::CurveChannel::green);
    EXPECT_EQ(Rules::curveChannel("green"), std::nullopt);
    EXPECT_EQ(Rules::mixerMode("Luminance"), Rules::MixerMode::luminance);
    EXPECT_EQ(Rules::mixerSwatches().size(), 8);
    EXPECT_EQ(Rules::openKey(Section::whiteBalance), "panel.White balance");
}

TEST(PanelRules, DenoiseNotes) {
    // A missing estimate and a false flag each give the failure note, even when the other argument
    // is fine. Zero is a real estimate with its own note, so it must not be treated as missing; a
    // positive estimate needs no note.
    EXPECT_EQ(Rules::denoiseNote(std::nullopt, true), QStringLiteral("Couldn't read this photo."));
    EXPECT_EQ(Rules::denoiseNote(30.0, false), QStringLiteral("Couldn't read this photo."));
    EXPECT_EQ(Rules::denoiseNote(0.0, true), QStringLiteral("This photo is clean: nothing to remove."));
    EXPECT_EQ(Rules::denoiseNote(30.0, true), std::nullopt);
}
