/*
 * Tests the automatic tone search by feeding autoAdjust a fake render function, then once with the
 * real renderer. The search renders a trial recipe, measures it and picks the next, so FakeRender
 * answers with a ramp that reacts to the tone sliders and records the recipes it was asked for.
 * The number and order of those calls are part of what is tested: the failure cases address a
 * search stage by its call number. The slider formulas are also checked directly on made-up
 * statistics.
 */
#include "analysis/AutoSettings.h"

#include "fixtures/FixtureImages.h"
#include "imaging/ColorSpace.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

using testing::makeImage;

// A stand-in for the renderer: a horizontal ramp of linear values from `low` to `high` along u^power
// (times `colour` per channel), brightened by 2^exposure, with whites stretching the top and blacks lifting the bottom;
// every search variable moves its measurement one way only. Counts its calls and can fail on one.
struct FakeRender {
    double low = 0.02, high = 0.6, power = 1;
    std::array<float, 3> colour{1, 1, 1};
    int calls = 0;
    int failOn = 0; // 1-based call number that fails; 0 never
    std::vector<EditRecipe> seen;

    // The returned function holds a pointer to this object, so the FakeRender must outlive it. A
    // call is counted and its recipe recorded before the failure check, so failed calls show up in
    // both.
    AutoSettings::RenderFunction function() {
        return [this](const EditRecipe& r, double scale) -> std::optional<Image> {
            ++calls;
            seen.push_back(r);
            if (calls == failOn) return std::nullopt;
            EXPECT_GT(scale, 0);
            const Tone& t = r.tone;
            return makeImage(200, 100, [&](int x, int, int c) {
                if (c == 3) return 1.0f;
                // u runs from 0 at the left edge to 1 at the right. Whites of 70 multiply the
                // right end by 1.7 and the middle by about 1.18, while blacks of -70 take 0.07 off
                // the left end, which the final max keeps from going negative.
                const double u = x / 199.0;
                double v = (low + (high - low) * std::pow(u, power)) * std::exp2(t.exposure);
                v *= 1 + t.whites / 100 * u * u;
                v += t.blacks / 1000 * (1 - u);
                v *= 1 + t.highlights / 400 * u + t.shadows / 400 * (1 - u);
                return float(std::max(0.0, v)) * colour[c];
            });
        };
    }
};

const PixelSize photo{6000, 4000};

TEST(AutoSettings, DarkPhotoGetsBrighterInAtMost26Renders) {
    FakeRender fake;
    fake.high = 0.15;
    const auto result = AutoSettings::autoAdjust(EditRecipe{}, photo, fake.function());
    ASSERT_TRUE(result);
    // 1 face render, 1 neutral, 7 for exposure, 1 at the chosen exposure, 7 for whites, 7 for
    // blacks, 1 for contrast and 1 for vibrance make 26.
    EXPECT_EQ(fake.calls, 26);
    EXPECT_GT(result->tone.exposure, 0);
    EXPECT_LE(result->tone.exposure, 2);
    // Exposure is on a 0.05 grid, rounded to hundredths; the sliders are whole numbers.
    EXPECT_DOUBLE_EQ(result->tone.exposure, std::round(result->tone.exposure * 20) / 20);
    for (double v : {result->tone.contrast, result->tone.highlights, result->tone.shadows, result->tone.whites,
                     result->tone.blacks})
        EXPECT_EQ(v, std::round(v));
    EXPECT_GE(result->tone.whites, -40);
    EXPECT_LE(result->tone.whites, 70);
    EXPECT_GE(result->tone.blacks, -70);
    EXPECT_LE(result->tone.blacks, 25);
    // Every render is at most 512 pixels on the photo's long side.
    EXPECT_DOUBLE_EQ(AutoSettings::renderScale(photo), 512.0 / 6000);
}

TEST(AutoSettings, BrightPhotoGetsDarker) {
    FakeRender fake;
    fake.low = 0.4;
    fake.high = 2;
    const auto result = AutoSettings::autoAdjust(EditRecipe{}, photo, fake.function());
    ASSERT_TRUE(result);
    EXPECT_LT(result->tone.exposure, 0);
    EXPECT_GE(result->tone.exposure, -2);
}

TEST(AutoSettings, NoExposureSearchWhenTheBrightnessIsCloseToTheTarget) {
    // A grey of byte 112 (0.439): the damped target 0.447 is within 0.015, so exposure stays 0.
    const float grey = float(imaging::srgbDecodeExact(112 / 255.0));
    FakeRender fake;
    // Equal ends make the ramp one flat grey, so its median is known exactly.
    fake.low = fake.high = grey;
    const auto result = AutoSettings::autoAdjust(EditRecipe{}, photo, fake.function());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->tone.exposure, 0);
    // The seven exposure trials are skipped, but the render at the chosen exposure still takes
    // place.
    EXPECT_EQ(fake.calls, 26 - 7);
    EXPECT_EQ(result->tone.contrast, 35); // a flat photo
}

TEST(AutoSettings, ABrighteningSearchStopsBeforeTheBrightestTwentiethClips) {
    // Mostly dark with a bright end: the median alone would ask for about +1 EV, but the 95th percentile
    // (0.81 linear, sRGB 0.91) passes 0.92 after a small fraction of that.
    FakeRender fake;
    // The middle of the ramp is 0.5^4 = 0.0625 linear, which looks dark, while the 95th percentile
    // is 0.95^4 = 0.81. The limit of 0.92 decodes to about 0.83, just 0.02 EV higher.
    fake.low = 0;
    fake.high = 1;
    fake.power = 4;
    const auto result = AutoSettings::autoAdjust(EditRecipe{}, photo, fake.function());
    ASSERT_TRUE(result);
    EXPECT_GE(result->tone.exposure, 0);
    EXPECT_LE(result->tone.exposure, 0.1);
}

TEST(AutoSettings, KeepsWhatDidNotTakePartAndMeasuresWithoutIt) {
    EditRecipe input;
    input.tone.exposure = 3;
    // These fields get values unlike their defaults, so that one leaking into a trial render, or
    // missing from the result, is noticed.
    input.color.vibrance = -40;
    input.detail.sharpen = 80;
    input.effects.vignette = -30;
    input.masks.push_back(Mask{});
    input.spots.push_back(Spot{});
    input.geometry.straighten = 4;
    FakeRender fake;
    const auto result = AutoSettings::autoAdjust(input, photo, fake.function());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->detail, input.detail);
    EXPECT_EQ(result->effects, input.effects);
    EXPECT_EQ(result->masks.size(), 1u);
    EXPECT_EQ(result->spots.size(), 1u);
    EXPECT_EQ(result->geometry, input.geometry);
    // Geometry alone stays in the trial recipes, since it decides which part of the photo is
    // measured.
    for (const EditRecipe& r : fake.seen) {
        EXPECT_TRUE(r.masks.empty());
        EXPECT_TRUE(r.spots.empty());
        EXPECT_EQ(r.detail, Detail{});
        EXPECT_EQ(r.effects, Effects{});
        EXPECT_EQ(r.color.vibrance, 0);
        EXPECT_EQ(r.geometry, input.geometry);
    }
    // A grey ramp has no colour: full vibrance.
    EXPECT_EQ(result->color.vibrance, 30);
}

TEST(AutoSettings, MonochromeKeepsItsVibranceWithoutAnotherRender) {
    EditRecipe input;
    input.color.monochrome = true;
    input.color.vibrance = 12;
    FakeRender fake;
    const auto result = AutoSettings::autoAdjust(input, photo, fake.function());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->color.vibrance, 12);
    // One fewer than the full 26: a monochrome photo skips the vibrance render.
    EXPECT_EQ(fake.calls, 25);
}

TEST(AutoSettings, FailedRenders) {
    struct Case {
        int failOn;
        bool result;
        const char* what;
    };
    // 1: the face render; 2: the neutral render; 3..9: the exposure search; 10: the exposure render;
    // 11..17 whites; 18..24 blacks; 25 contrast; 26 vibrance.
    const Case cases[] = {
        {1, false, "face render"}, {2, false, "neutral render"}, {10, false, "exposure render"},
        {5, true, "inside the exposure search"}, {12, true, "inside the whites search"},
        {20, true, "inside the blacks search"}, {25, true, "contrast render"}, {26, true, "vibrance render"},
    };
    // An undisturbed run on the same ramp; the failing runs below must use the same high value, or
    // their results could not be compared with it.
    FakeRender reference;
    reference.high = 0.15;
    const auto expected = AutoSettings::autoAdjust(EditRecipe{}, photo, reference.function());
    ASSERT_TRUE(expected);
    for (const Case& c : cases) {
        FakeRender fake;
        fake.high = 0.15;
        fake.failOn = c.failOn;
        EditRecipe input;
        // A value that none of the vibrance rules tested below gives, so finding 7 afterwards
        // proves that the input's own setting was kept.
        input.color.vibrance = 7;
        const auto result = AutoSettings::autoAdjust(input, photo, fake.function());
        ASSERT_EQ(result.has_value(), c.result) << c.what;
        if (!result) continue;
        EXPECT_LE(fake.calls, 26) << c.what;
        const Tone& t = result->tone;
        switch (c.failOn) {
        // A search that loses one of its renders gives 0 for its slider, not the last value it
        // tried.
        case 5: EXPECT_EQ(t.exposure, 0) << c.what; break;
        case 12: EXPECT_EQ(t.whites, 0) << c.what; break;
        case 20: EXPECT_EQ(t.blacks, 0) << c.what; break;
        case 25:
            EXPECT_EQ(t.contrast, 0) << c.what;
            EXPECT_EQ(t.exposure, expected->tone.exposure);
            break;
        case 26:
            // Vibrance is rendered last, so a failure there leaves the finished tone untouched.
            EXPECT_EQ(t, expected->tone);
            EXPECT_EQ(result->color.vibrance, 7) << c.what;
            break;
        }
    }
}

TEST(AutoSettings, SliderRules) {
    struct VibranceCase {
        double saturation, vibrance;
    };
    // Vibrance falls as saturation rises, and levels off at 30 for dull photos and at 0 from 0.34
    // upward.
    for (const VibranceCase c : {VibranceCase{0.2, 15}, {0.05, 30}, {0.34, 0}, {0.6, 0}, {0, 30}})
        EXPECT_EQ(AutoSettings::vibranceFor(c.saturation), c.vibrance) << c.saturation;

    ToneStats t;
    t.clippedHigh = 0.05;
    t.p995 = 1.0;
    EXPECT_EQ(AutoSettings::highlightsFor(t), -65);
    t.clippedHigh = 0.1;
    EXPECT_EQ(AutoSettings::highlightsFor(t), -70);
    t.clippedHigh = 0;
    t.p995 = 0.8;
    EXPECT_EQ(AutoSettings::highlightsFor(t), 0);

    // 300 x 0.02 + 150 x 0.1 + 350 x 0.07 is 45.5 on paper and 45.4999... in doubles.
    ToneStats s;
    s.clippedLow = 0.02;
    s.median = 0.2;
    s.p05 = 0.05;
    // A true 45.5 would round to 46, so this result depends on the order of the arithmetic in
    // shadowsFor; regrouping the sum can change it.
    EXPECT_EQ(AutoSettings::shadowsFor(s), 45);
    // With percentiles as measured (multiples of 1/255): 300/64 + 150 x (0.3 - 51/255) + 350 x (0.12 - 10/255).
    s.clippedLow = 1.0 / 64;
    s.median = 51 / 255.0;
    s.p05 = 10 / 255.0;
    // 4.69 + 15 + 28.27 = 47.96, which rounds to 48.
    EXPECT_EQ(AutoSettings::shadowsFor(s), std::round(300.0 / 64 + 150 * (0.3 - 51 / 255.0) + 350 * (0.12 - 10 / 255.0)));
    s.clippedLow = 0.5;
    // The clipped share alone would add 300 x 0.5 = 150; the slider stops at 60.
    EXPECT_EQ(AutoSettings::shadowsFor(s), 60);

    // A limit belongs to the step above it: 0.3 already gives 18, 0.45 gives 8 and 0.6 gives 0.
    for (const auto& [spread, contrast] : {std::pair{0.29, 35.0}, {0.3, 18.0}, {0.44, 18.0}, {0.45, 8.0}, {0.59, 8.0}, {0.6, 0.0}})
        EXPECT_EQ(AutoSettings::contrastFor(spread), contrast) << spread;
}

TEST(AutoSettings, DetectFacesGivesNoneForEmptyOrFacelessImages) {
    EXPECT_TRUE(AutoSettings::detectFaces(Image{}).empty());
    EXPECT_TRUE(AutoSettings::detectFaces(testing::colourfulImage(300, 200)).empty());
}

TEST(AutoSettings, OnARealPhotoTheResultRendersNearerTheTarget) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.jpg"));
    ASSERT_TRUE(fixtures::writeJPEG(path, 1200, 800));
    auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EditRecipe dark;
    dark.whiteBalance.temperature = 10;
    const auto result = AutoSettings::autoAdjust(dark, *source);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->whiteBalance, dark.whiteBalance);
    const double scale = AutoSettings::renderScale(source->orientedSize());
    // Both renders use the scale of the search itself, so the medians are comparable with those it
    // measured.
    const auto before = Renderer::render(*source, AutoSettings::measuringRecipe(dark), GeometryMode::final, std::nullopt, scale);
    const auto after = Renderer::render(*source, *result, GeometryMode::final, std::nullopt, scale);
    ASSERT_TRUE(before && after);
    const auto b = ToneStats::measure(*before, {}), a = ToneStats::measure(*after, {});
    ASSERT_TRUE(a && b);
    // The slack of 0.02 allows for a photo that starts close to 0.45 and ends slightly farther
    // away.
    EXPECT_LE(std::fabs(a->median - 0.45), std::fabs(b->median - 0.45) + 0.02);
    // A photo of 0 x 0 has no long side to bring to 512 pixels, and the callback supplies no image
    // either, so there is no result.
    EXPECT_FALSE(AutoSettings::autoAdjust(dark, PixelSize{0, 0}, [](const EditRecipe&, double) { return std::optional<Image>(); }));
}

} // namespace
} // namespace lumivale
