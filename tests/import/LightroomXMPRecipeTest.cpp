/*
 * Checks how a set of Lightroom develop settings, each a name with its value as text, turns into
 * an EditRecipe. The cases go from reading one number, switch or curve up to recipe(), which
 * converts units, clamps to the recipe's ranges and leaves a default where a value does not read.
 * Around it stand the calls that report on the same settings: hasEdit, unsupported, panelName and
 * the list of values a recipe cannot hold. White balance also needs the photo's as-shot values,
 * which recipe() asks for through a lookup passed in by the caller. Most tests are tables of input
 * and expected result, built with the small helpers at the top.
 */
#include "fixtures/LightroomCatalogWriter.h"
#include "import/LightroomLua.h"
#include "import/LightroomXMP.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::LightroomXMP;

namespace {

// Names are read as Latin-1 but values as UTF-8, because some cases pass text outside ASCII, such
// as an Arabic digit, that has to arrive intact.
LightroomSettings settings(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    LightroomSettings result;
    for (const auto& [name, value] : pairs) result.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return result;
}

// The lambda copies the pointer, not the counter, so a counter passed in must outlive the lookup.
// Counting lets a test tell a lookup that was asked and gave nothing usable from one that was
// never asked.
AsShotLookup asShot(double kelvin, double tint, int* calls = nullptr) {
    return [=]() -> std::optional<AsShot> {
        if (calls) ++*calls;
        return AsShot{kelvin, tint};
    };
}

// Every number a recipe holds, as its JSON form writes it: writing fails on a value that is not finite.
bool writable(const EditRecipe& recipe) {
    try {
        recipe.jsonData();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// A number may carry a plus sign, surrounding spaces or double quotes, but a tab, a line break or
// a decimal comma makes it unreadable. Unreadable is nullopt rather than 0, so that a caller can
// tell a broken value from a real zero.
TEST(LightroomNumber, ReadingOneSetting) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"+1.50", 1.5},  {"-0.35", -0.35},  {"\"12\"", 12},      {" 3 ", 3},       {"1e3", 1000},
        {"", {}},        {"\t1", {}},       {"1\n", {}},         {"abc", {}},      {"1,5", {}},
        {"nan", {}},     {"-NaN", {}},      {"\u0661", {}},
        // not finite: as unreadable as a word
        {"inf", {}},     {"-infinity", {}}, {"1e999", {}},       {"1e999999", {}}, {"-1e400", {}},
        // out of a double's range, read as strtod reads it: huge is not finite, tiny is 0
        {"1e-400", 0},   {"-2.5e-999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(QStringLiteral("x"), settings({{"x", c.text}})), c.value) << c.text;
    // A name that is absent gives the same nullopt as text that does not read, so callers have one
    // case to handle.
    EXPECT_FALSE(number(QStringLiteral("x"), {}));
    // Found by fuzzing: the size decides, not an "e-" in the text.
    const QString huge = "1" + QString(309, u'0'), tiny = "0." + QString(334, u'0') + "5";
    // 1 followed by 309 zeros is 1e309, above the largest double of about 1.8e308. It has no
    // exponent in its text, so only the converted value shows that it overflows.
    EXPECT_FALSE(number(QStringLiteral("x"), {{"x", huge}}));
    // 334 zeros after the point and then a 5 make 5e-335, below the smallest double above zero,
    // about 4.9e-324, so it reads as 0.
    EXPECT_EQ(number(QStringLiteral("x"), {{"x", tiny}}), 0.0);
    // Negative zero equals zero in this comparison, so the sign of the result is left open.
    EXPECT_EQ(number(QStringLiteral("x"), {{"x", "-" + tiny}}), 0.0);
    // The tiny exposure becomes 0 and the huge contrast is dropped, and both end at the default,
    // so the whole recipe compares equal to a fresh one.
    EXPECT_EQ(recipe({{"Exposure2012", tiny}, {"Contrast2012", huge}}), EditRecipe());
}

// A switch ignores case but is not trimmed, so "TRUE" is on and " true" is off, and an absent one
// is off.
TEST(LightroomNumber, SwitchesAndCurves) {
    EXPECT_TRUE(isTrue(QStringLiteral("x"), settings({{"x", "TRUE"}})));
    EXPECT_FALSE(isTrue(QStringLiteral("x"), settings({{"x", " true"}})));
    EXPECT_FALSE(isTrue(QStringLiteral("x"), {}));

    // A curve is a flat list of x, y pairs on a 0 to 255 scale, returned as 0 to 1 and sorted by
    // x. Words and empty entries go first, so "0, x, 0, 51, 51, 255, 255" still pairs up as (0,0),
    // (51,51), (255,255). An odd count of numbers left gives no curve. Points off the scale are
    // dropped, not clamped, and fewer than two remaining points give none. Points with the same x
    // keep their order, as the two at 51 show.
    struct Case {
        const char* text;
        std::optional<std::vector<CurvePoint>> points;
    } cases[] = {
        {"0, 0, 255, 255", std::vector<CurvePoint>{{0, 0}, {1, 1}}},
        {"\n\t\t255,\n\t\t255,\n\t\t0,\n\t\t0,\n\t", std::vector<CurvePoint>{{0, 0}, {1, 1}}},
        {"0, 0, 255", std::nullopt},
        {"0, 0, 255, 255, 1", std::nullopt},
        {"list", std::nullopt},
        {"0, x, 0, 51, 51, 255, 255", std::vector<CurvePoint>{{0, 0}, {0.2, 0.2}, {1, 1}}},
        {"0, nan, 0, 255", std::nullopt},           // a point that is not finite is dropped: one left
        {"0, inf, 255, 255", std::nullopt},          // one left
        {"0, 0, 0, 1e999, 128, 128, 255, 255", std::vector<CurvePoint>{{0, 0}, {128 / 255.0, 128 / 255.0}, {1, 1}}},
        {"0, 0, 9e305, 3.9e305, 255, 255", std::vector<CurvePoint>{{0, 0}, {1, 1}}}, // off the scale
        {"-1, 0, 0, 0, 255, 256, 255, 255", std::vector<CurvePoint>{{0, 0}, {1, 1}}},
        {"0, -0.5, 300, 255", std::nullopt},
        {"51, 1, 51, 2, 0, 0", std::vector<CurvePoint>{{0, 0}, {0.2, 1 / 255.0}, {0.2, 2 / 255.0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curve(QStringLiteral("c"), settings({{"c", c.text}})), c.points) << c.text;
}

// With no settings, each call has to give its neutral answer: default recipe, nothing unsupported,
// no edit.
TEST(LightroomRecipe, EmptySettingsGiveTheDefaultRecipe) {
    EXPECT_EQ(recipe({}), EditRecipe());
    EXPECT_TRUE(unsupported({}).isEmpty());
    EXPECT_FALSE(LightroomEdit::hasEdit({}));
}

// hasEdit looks at a chosen list of names, which is narrower than what recipe() reads.
// HueAdjustmentRed alone changes the recipe and still does not count as an edit.
TEST(LightroomRecipe, EditKeysDecideWhatIsAnEdit) {
    // Pins the size of the list, so adding or removing a key fails here until the number is
    // changed too.
    EXPECT_EQ(editKeys().size(), 20);
    for (const char* only : {"HueAdjustmentRed", "SplitToningShadowSaturation", "ToneCurvePV2012Red", "ParametricDarks",
                             "WhiteBalance"}) {
        const LightroomSettings s = settings({{only, "10"}});
        EXPECT_FALSE(LightroomEdit::hasEdit(s)) << only;
        // These two are left out of the recipe check because "10" means nothing to them: a curve
        // needs at least two points, and a white balance mode carries no temperature.
        if (QLatin1StringView(only) != QLatin1StringView("WhiteBalance") &&
            QLatin1StringView(only) != QLatin1StringView("ToneCurvePV2012Red")) {
            EXPECT_NE(recipe(s), EditRecipe()) << only;
        }
    }
    // The value "x" is no valid switch, yet the key counts: its presence decides, not what it
    // holds.
    EXPECT_TRUE(LightroomEdit::hasEdit(settings({{"HasCrop", "x"}})));
}

TEST(LightroomRecipe, ConversionsAndClamps) {
    struct Case {
        const char* name;
        const char* text;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        double (*field)(const EditRecipe&);
        double expected;
    } cases[] = {
        {"Exposure2012", "+1.50", [](const EditRecipe& r) { return r.tone.exposure; }, 1.5},
        {"Exposure2012", "7", [](const EditRecipe& r) { return r.tone.exposure; }, 5},
        {"Exposure2012", "-6", [](const EditRecipe& r) { return r.tone.exposure; }, -5},
        {"Exposure2012", "-inf", [](const EditRecipe& r) { return r.tone.exposure; }, 0},
        {"Contrast2012", "1e999999", [](const EditRecipe& r) { return r.tone.contrast; }, 0},
        {"Exposure2012", "nan", [](const EditRecipe& r) { return r.tone.exposure; }, 0},
        {"Sharpness", "40", [](const EditRecipe& r) { return r.detail.sharpen; }, 0},
        {"Sharpness", "41", [](const EditRecipe& r) { return r.detail.sharpen; }, 1},
        {"Sharpness", "95", [](const EditRecipe& r) { return r.detail.sharpen; }, 50},
        {"Sharpness", "150", [](const EditRecipe& r) { return r.detail.sharpen; }, 100},
        {"Sharpness", "200", [](const EditRecipe& r) { return r.detail.sharpen; }, 100},
        {"Sharpness", "inf", [](const EditRecipe& r) { return r.detail.sharpen; }, 0},
        {"ColorNoiseReduction", "25", [](const EditRecipe& r) { return r.detail.colorNoise; }, 0},
        {"ColorNoiseReduction", "50", [](const EditRecipe& r) { return r.detail.colorNoise; }, 33},
        {"ColorNoiseReduction", "100", [](const EditRecipe& r) { return r.detail.colorNoise; }, 100},
        {"Dehaze", "-30", [](const EditRecipe& r) { return r.effects.dehaze; }, 0},
        {"PostCropVignetteRoundness", "-40", [](const EditRecipe& r) { return r.effects.vignetteRoundness; },
         0},
        {"DefringePurpleAmount", "3", [](const EditRecipe& r) { return r.detail.defringePurple; }, 15},
        {"DefringePurpleAmount", "25", [](const EditRecipe& r) { return r.detail.defringePurple; }, 100},
        {"DefringePurpleAmount", "-1", [](const EditRecipe& r) { return r.detail.defringePurple; }, 0},
        {"DefringeGreenAmount", "inf", [](const EditRecipe& r) { return r.detail.defringeGreen; }, 0},
        {"SharpenRadius", "9", [](const EditRecipe& r) { return r.detail.sharpenRadius; }, 3},
        {"SplitToningShadowHue", "400", [](const EditRecipe& r) { return r.grade.shadowHue; }, 360},
        {"SplitToningBalance", "-120", [](const EditRecipe& r) { return r.grade.balance; }, -100},
        {"ColorGradeBlending", "100", [](const EditRecipe& r) { return r.grade.blending; }, 100},
        {"ColorGradeBlending", "-5", [](const EditRecipe& r) { return r.grade.blending; }, 0},
        {"ColorGradeShadowSat", "35", [](const EditRecipe& r) { return r.grade.shadowAmount; }, 35},
        {"ColorGradeHighlightSat", "12", [](const EditRecipe& r) { return r.grade.highlightAmount; }, 12},
        {"ColorGradeHighlightSat", "-12", [](const EditRecipe& r) { return r.grade.highlightAmount; }, 0},
        {"SplitToningShadowSaturation", "35", [](const EditRecipe& r) { return r.grade.shadowAmount; }, 35},
        {"GrainFrequency", "60", [](const EditRecipe& r) { return r.effects.grainRoughness; }, 60},
        {"ParametricLights", "30", [](const EditRecipe& r) { return r.curves.regionLights; }, 30},
        {"SaturationAdjustmentAqua", "20", [](const EditRecipe& r) { return r.hsl.saturation[4]; }, 20},
        {"HueAdjustmentMagenta", "-200", [](const EditRecipe& r) { return r.hsl.hue[7]; }, -100},
        {"ColorGradeGlobalHue", "200", [](const EditRecipe& r) { return r.grade.globalHue; }, 200},
        {"ColorGradeGlobalSat", "30", [](const EditRecipe& r) { return r.grade.globalAmount; }, 30},
        {"ColorGradeShadowLum", "-20", [](const EditRecipe& r) { return r.grade.shadowLuminance; }, -20},
        {"ColorGradeMidtoneLum", "15", [](const EditRecipe& r) { return r.grade.midLuminance; }, 15},
        {"ColorGradeHighlightLum", "10", [](const EditRecipe& r) { return r.grade.highlightLuminance; }, 10},
        {"SharpenDetail", "60", [](const EditRecipe& r) { return r.detail.sharpenDetail; }, 60},
        {"PostCropVignetteHighlightContrast", "40",
         [](const EditRecipe& r) { return r.effects.vignetteHighlights; }, 40},
    };
    for (const Case& c : cases) {
        const EditRecipe r = recipe(settings({{c.name, c.text}}));
        // Compared exactly, without a tolerance, so a conversion that stopped rounding would show:
        // Sharpness 41 gives 0.909 before rounding and must be 1.
        EXPECT_EQ(c.field(r), c.expected) << c.name << " " << c.text;
        // Looks beyond the field of the row: one infinite or NaN number anywhere in the recipe
        // would make it impossible to save.
        EXPECT_TRUE(writable(r)) << c.name << " " << c.text;
    }
}

// The same wheel saturation can come under an older SplitToning name or a newer ColorGrade name.
// When both are present the SplitToning value wins, here 20 over 35, and the newer one is used
// only where the older is absent.
TEST(LightroomRecipe, WheelSaturationsUnderEitherName) {
    const EditRecipe both = recipe(settings({{"SplitToningShadowSaturation", "20"}, {"ColorGradeShadowSat", "35"}}));
    EXPECT_EQ(both.grade.shadowAmount, 20);
    const EditRecipe newer = recipe(settings({{"ColorGradeShadowSat", "35"}, {"Dehaze", "-20"}}));
    EXPECT_EQ(newer.grade.shadowAmount, 35);
    EXPECT_EQ(newer.effects.dehaze, 0); // the recipe holds no negative dehaze
}

// recipe() reports through its third argument what it had to clamp or leave out. A value without
// any place in the recipe, such as the global luminance, is reported whenever it is not 0, while
// the midtone luminance beside it fits and stays out of the list. Zero and unreadable values are
// not reported, since nothing was lost.
TEST(LightroomRecipe, ValuesTheRecipeCannotHoldAreNamed) {
    // Named as the develop panel names them, with the value, and as a photo line counts them.
    struct Case {
        LightroomSettings settings;
        // In each entry the first text carries the actual value and the second only the kind of
        // loss, so equal kinds from different photos can be counted together. Both write negative
        // numbers with the minus sign U+2212, not a hyphen, and the comparison depends on it.
        std::vector<Unheld> unheld;
    } cases[] = {
        {settings({{"Dehaze", "-15"}}), {{"Dehaze \u221215", "negative Dehaze"}}},
        {settings({{"Dehaze", "+15"}, {"Exposure2012", "1"}}), {}},
        {settings({{"Exposure2012", "7"}, {"PostCropVignetteRoundness", "-40"}}),
         {{"Exposure 7", "Exposure above 5"}, {"Vignette Roundness \u221240", "negative Vignette Roundness"}}},
        {settings({{"Exposure2012", "-6"}}), {{"Exposure \u22126", "Exposure below \u22125"}}},
        {settings({{"ColorGradeGlobalLum", "12"}, {"ColorGradeMidtoneLum", "12"}}),
         {{"Color Grading Global Luminance 12", "Color Grading Global Luminance"}}},
        {settings({{"HueAdjustmentAqua", "-130"}}), {{"Aqua Hue \u2212130", "Aqua Hue below \u2212100"}}},
        {settings({{"ColorGradeGlobalLum", "0"}, {"Dehaze", "0"}}), {}},
        {settings({{"Dehaze", "junk"}}), {}},
    };
    for (const Case& c : cases) {
        std::vector<Unheld> unheld;
        // The empty second argument stands for no as-shot lookup; none of these rows needs one.
        recipe(c.settings, {}, &unheld);
        // The guard matters because a row that expects no entries has no first element to print.
        EXPECT_EQ(unheld, c.unheld) << (c.unheld.empty() ? std::string() : c.unheld[0].value.toStdString());
    }
    EXPECT_EQ(panelName("PostCropVignetteRoundness"), "Vignette Roundness");
    EXPECT_EQ(panelName("LuminanceAdjustmentBlue"), "Blue Luminance");
    // A name without a panel label comes back unchanged, so a setting not known here can still be
    // shown.
    EXPECT_EQ(panelName("SomethingNew"), "SomethingNew");
}

// The develop text of an unedited photo is full of settings, so this runs it through the Lua
// parser and the conversion and checks that the result still counts as untouched.
TEST(LightroomRecipe, LightroomsOwnDefaultsAreUntouched) {
    const auto mapped = [](const QString& text) { return recipe(LightroomLua::parse(text)); };
    const EditRecipe untouched = mapped(fixtures::lightroom5DevelopText());
    EXPECT_FALSE(untouched.detail.lensCorrection); // as Lightroom had it
    EXPECT_TRUE(isUntouched(untouched));
    EXPECT_TRUE(isUntouched(EditRecipe()));
    // One changed setting is enough to lose the untouched state, including a newer colour grading
    // one given without its hue.
    EXPECT_FALSE(isUntouched(mapped(fixtures::lightroom5DevelopText({{"Exposure2012", "0.65"}}))));
    EXPECT_FALSE(isUntouched(mapped(fixtures::lightroom5DevelopText({{"ColorGradeGlobalSat", "30"}}))));
}

// Colour luminance and the gray mixer share one field in the recipe, so only one can apply. With
// grayscale on, GrayMixerRed gives -20; without it, LuminanceAdjustmentRed gives 10 and the mixer
// is ignored.
TEST(LightroomRecipe, MonochromeAndTheGrayMixer) {
    const auto red = [](const EditRecipe& r) { return r.hsl.luminance[0]; };
    EXPECT_EQ(red(recipe(settings({{"ConvertToGrayscale", "True"}, {"LuminanceAdjustmentRed", "10"},
                                   {"GrayMixerRed", "-20"}}))), -20);
    EXPECT_EQ(red(recipe(settings({{"LuminanceAdjustmentRed", "10"}, {"GrayMixerRed", "-20"}}))), 10);
    // The treatment name alone turns monochrome on, without ConvertToGrayscale.
    EXPECT_TRUE(recipe(settings({{"Treatment", "Black & White"}})).color.monochrome);
    EXPECT_FALSE(recipe(settings({{"ConvertToGrayscale", "false"}})).color.monochrome);
}

TEST(LightroomRecipe, LensProfileSwitch) {
    EXPECT_FALSE(recipe(settings({{"LensProfileEnable", "0"}})).detail.lensCorrection);
    EXPECT_TRUE(recipe(settings({{"LensProfileEnable", "1"}})).detail.lensCorrection);
    // Only the exact text "0" turns the correction off. "0.0" would be zero as a number but leaves
    // it on, so the switch must not be read through number().
    EXPECT_TRUE(recipe(settings({{"LensProfileEnable", "0.0"}})).detail.lensCorrection);
}

// A recipe holds white balance relative to the shot, while Temperature is absolute, so both values
// are needed. Against a 5000 K shot, 6500 gives +32 and 2000 stops at -100; a tint 6 above the
// shot's gives 4. Incremental values are relative already: they win over Temperature and need no
// lookup. As Shot mode and temperatures that are zero, negative or infinite also skip the lookup,
// and then Tint is ignored with them.
TEST(LightroomRecipe, WhiteBalance) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> pairs;
        std::optional<std::pair<double, double>> shot; // none: no lookup at all
        double temperature;
        double tint;
        // How often the lookup may run. It is 0 wherever the settings alone decide the result, so
        // a photo's as-shot values are not fetched without need.
        int calls;
    } cases[] = {
        {{{"Temperature", "6500"}, {"WhiteBalance", "Custom"}}, std::pair{5000.0, 0.0}, 32, 0, 1},
        {{{"Temperature", "6500"}}, std::pair{5000.0, 0.0}, 32, 0, 1}, // no mode reads as Custom
        {{{"Temperature", "2000"}}, std::pair{5000.0, 0.0}, -100, 0, 1},
        {{{"Temperature", "1000"}}, std::pair{800.0, 0.0}, 0, 0, 1}, // 800 K counts as 1000 K
        {{{"Temperature", "5000"}, {"Tint", "10"}}, std::pair{5000.0, 4.0}, 0, 4, 1},
        {{{"Temperature", "6500"}, {"Tint", "10"}, {"WhiteBalance", "As Shot"}}, std::pair{5000.0, 4.0}, 0, 0, 0},
        {{{"Temperature", "6500"}, {"Tint", "10"}}, std::nullopt, 0, 0, 0},
        {{{"IncrementalTemperature", "20"}, {"Temperature", "9000"}}, std::pair{5000.0, 0.0}, 20, 0, 0},
        {{{"IncrementalTemperature", "-300"}, {"IncrementalTint", "7"}}, std::nullopt, -100, 7, 0},
        {{{"IncrementalTint", "7"}}, std::pair{5000.0, 0.0}, 0, 0, 0},
        {{{"Temperature", "0"}, {"Tint", "10"}}, std::pair{5000.0, 0.0}, 0, 0, 0},
        {{{"Temperature", "-5"}}, std::pair{5000.0, 0.0}, 0, 0, 0},
        {{{"Temperature", "inf"}}, std::pair{5000.0, 0.0}, 0, 0, 0},
        {{{"Temperature", "6500"}, {"Tint", "5"}}, std::pair{double(NAN), 0.0}, 0, 0, 1},
        {{{"Temperature", "6500"}, {"Tint", "5"}}, std::pair{5000.0, double(INFINITY)}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // A row without shot values passes an empty lookup, which recipe() must check for before
        // it calls it.
        const EditRecipe r =
            recipe(settings(c.pairs), c.shot ? asShot(c.shot->first, c.shot->second, &calls) : AsShotLookup());
        // The message shows the value of the row's first pair, so each row needs at least one
        // pair, and several rows print the same "6500".
        EXPECT_EQ(r.whiteBalance.temperature, c.temperature) << c.pairs.begin()->second;
        EXPECT_EQ(r.whiteBalance.tint, c.tint) << c.pairs.begin()->second;
        EXPECT_EQ(calls, c.calls) << c.pairs.begin()->second;
        // The rows with a NaN or infinite shot value matter here: one bad half discards both, so
        // neither temperature nor tint may take it over.
        EXPECT_TRUE(writable(r));
    }
    // A lookup that finds nothing leaves it as shot.
    const EditRecipe r = recipe(settings({{"Temperature", "6500"}}), [] { return std::optional<AsShot>(); });
    EXPECT_EQ(r.whiteBalance, WhiteBalance());
}

// A crop is taken over only if HasCrop is on, all four edges read, right lies beyond left and the
// angle is practically zero. Otherwise the geometry stays at its default as a whole, never half
// filled in.
TEST(LightroomRecipe, CropOnlyWhenStraightAndWhole) {
    const auto crop = [](std::initializer_list<std::pair<const char*, const char*>> extra) {
        LightroomSettings s = settings({{"HasCrop", "true"}, {"CropLeft", "0.1"}, {"CropTop", "0.2"},
                                        {"CropRight", "0.6"}, {"CropBottom", "0.9"}});
        // Inserting under an existing name replaces the value, so each check starts from the same
        // good crop and spoils one or two settings.
        for (const auto& [name, value] : extra) s.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        return recipe(s).geometry;
    };
    Geometry plain = crop({});
    // The edges have no exact binary form, so the differences 0.6 - 0.1 and 0.9 - 0.2 are compared
    // with a small tolerance.
    EXPECT_NEAR(plain.crop.x, 0.1, 1e-12);
    EXPECT_NEAR(plain.crop.width, 0.5, 1e-12);
    EXPECT_NEAR(plain.crop.height, 0.7, 1e-12);
    EXPECT_EQ(plain.aspect, "free");
    // An angle of 0.005 still counts as straight, whereas 2.5 below discards the crop.
    EXPECT_NEAR(crop({{"CropAngle", "0.005"}}).crop.width, 0.5, 1e-12);
    EXPECT_EQ(crop({{"CropAngle", "2.5"}}), Geometry());
    EXPECT_EQ(crop({{"CropRight", "0.1"}}), Geometry());
    EXPECT_EQ(crop({{"HasCrop", "false"}}), Geometry());
    EXPECT_EQ(crop({{"CropBottom", "x"}}), Geometry());
    // An edge that reads but lies outside the photo is moved to the border; one that does not read
    // discards the crop.
    EXPECT_EQ(crop({{"CropLeft", "-0.1"}}).crop.x, 0);
    // The edges leave a width of 0.11 - 0.1 = 0.01, which is widened to the minimum of 0.02.
    EXPECT_NEAR(crop({{"CropRight", "0.11"}}).crop.width, 0.02, 1e-12);
    EXPECT_EQ(crop({{"CropLeft", "-inf"}, {"CropRight", "inf"}}), Geometry()); // edges that do not read
}

// unsupported() names the features a photo uses that the recipe has no form for, in a fixed order
// because the lists are compared in order. A correction list counts as soon as it holds more than
// white space.
TEST(LightroomRecipe, UnsupportedFeatures) {
    EXPECT_EQ(unsupported(settings({{"MaskGroupBasedCorrections", "list"}, {"RetouchInfo", "list"},
                                    {"PerspectiveScale", "100"}, {"PerspectiveVertical", "0"}})),
              (QStringList{"masks", "spot removal"}));
    // Empty lists, as every untouched photo of a catalog has them, use nothing.
    EXPECT_TRUE(unsupported(settings({{"RetouchInfo", " "}, {"RetouchAreas", ""}, {"GradientBasedCorrections", "\n\t"},
                                      {"PaintBasedCorrections", ""}, {"CircularGradientBasedCorrections", " "},
                                      {"MaskGroupBasedCorrections", ""}}))
                    .isEmpty());
    EXPECT_EQ(unsupported(settings({{"PerspectiveUpright", "1"}})), QStringList{"perspective"});
    // The neutral scale is 100, not 0 as for the other perspective values, so 105 counts as used
    // and 100 above does not.
    EXPECT_EQ(unsupported(settings({{"PerspectiveScale", "105"}})), QStringList{"perspective"});
    // Perspective is missing from the result because "nan" does not read and so counts as unused.
    EXPECT_EQ(unsupported(settings({{"PaintBasedCorrections", "x"}, {"HasCrop", "TRUE"}, {"CropAngle", "-3"},
                                    {"PerspectiveX", "nan"}})),
              (QStringList{"masks", "rotated crop"}));
    // An angle matters only together with a crop that is switched on.
    EXPECT_TRUE(unsupported(settings({{"HasCrop", "false"}, {"CropAngle", "3"}})).isEmpty());
}
