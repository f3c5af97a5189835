/*
 * Exercises the local adjustment stage: applyMasks builds each mask, applies its sliders through
 * it and, for a selected mask, draws an overlay. Most tests run small synthetic photos and compare
 * one pixel inside a mask with one outside, while the slider curves are checked through
 * applyLocalAdjustments alone. The overlay style is global state shared with the renderer, which
 * is why the tests use a fixture that resets it. The last test covers the text form of those
 * styles.
 */
#include "render/LocalAdjustments.h"

#include "imaging/ColorSpace.h"
#include "render/BlendThroughMask.h"
#include "render/MaskImages.h"
#include "render/MaskOverlayStyle.h"

#include "MaskTestImages.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumivale;
using namespace lumivale::masktest;

namespace {

constexpr int W = 48, H = 32;

// Restores the overlay style a test changes.
class LocalAdjustmentsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so a style set in one test can't leak
    // into the overlays of the next.
    void TearDown() override { Renderer::maskOverlayStyle = Renderer::MaskOverlayStyle::red; }
};

Mask withExposure(Mask m, double ev) {
    m.exposure = ev;
    return m;
}

// The photo through a full mask with one slider, on grey pixels of the given linear values.
float toneOf(float grey, void (*set)(Mask&)) {
    Mask m = allMask(true);
    set(m);
    // Calls the slider step directly rather than applyMasks, so the value read is the tone curve's
    // own output with no blending in between.
    const Image out = Renderer::applyLocalAdjustments(greyImage(4, 4, grey), m, 1.0);
    return out.pixel(1, 1)[0];
}

} // namespace

TEST_F(LocalAdjustmentsTest, NoMasksLeaveTheImageAsItIsEvenWithASelection) {
    const Image photo = colourfulImage(W, H);
    const Image out = Renderer::applyMasks(photo, {}, QStringLiteral("anything"), nullptr, 1.0);
    // Comparing pointers is stricter than comparing pixels: the input buffer itself must come
    // back, not an equal copy.
    EXPECT_EQ(out.data(), photo.data());
}

TEST_F(LocalAdjustmentsTest, ExposureOneDoublesLinearValuesInsideTheMaskOnly) {
    const Image photo = colourfulImage(W, H);
    const Image out = Renderer::applyMasks(photo, {withExposure(leftMask(), 1)}, std::nullopt, nullptr, 1.0);
    ASSERT_EQ(out.extent(), photo.extent());
    for (int c = 0; c < 4; ++c) {
        // Exposure counts in stops, so 1 means a factor of 2 on the linear colours; alpha must
        // stay at 1 and not be doubled.
        const float expected = c == 3 ? 1.0f : 2 * photo.pixel(3, 7)[c];
        EXPECT_NEAR(out.pixel(3, 7)[c], expected, 1e-5f) << c;
        // Exact equality, because a pixel the mask doesn't reach has to keep its value without any
        // rounding from the blend.
        EXPECT_EQ(out.pixel(W - 4, 7)[c], photo.pixel(W - 4, 7)[c]) << c;
    }
}

TEST_F(LocalAdjustmentsTest, MasksThatAreOffOrWithoutSlidersChangeNothing) {
    const Image photo = colourfulImage(W, H);
    Mask off = withExposure(allMask(true), 1);
    off.enabled = false;
    Mask idle = allMask(true);
    Mask ignored = withExposure(allMask(true), 1);
    ignored.dehaze = -50;  // dehaze below 0 does nothing, exposure does
    // Takes back the exposure of 1 set above, which leaves only a negative dehaze and a negative
    // sharpness; neither counts as an adjustment.
    ignored.exposure = 0;
    ignored.sharpness = -20;
    const Image out = Renderer::applyMasks(photo, {off, idle, ignored}, std::nullopt, nullptr, 1.0);
    EXPECT_TRUE(sameBytes(out, photo));
}

TEST_F(LocalAdjustmentsTest, ColourOverlayTintsTheSelectedMaskAtFiftyFivePercent) {
    const Image photo = colourfulImage(W, H);
    struct Case {
        Renderer::MaskOverlayStyle style;
        float r, g, b;
    };
    const Case cases[] = {{Renderer::MaskOverlayStyle::red, 1, 0.1f, 0.1f},
                          {Renderer::MaskOverlayStyle::green, 0.1f, 1, 0.15f},
                          {Renderer::MaskOverlayStyle::blue, 0.1f, 0.25f, 1},
                          {Renderer::MaskOverlayStyle::white, 1, 1, 1}};
    for (const Case& c : cases) {
        Renderer::maskOverlayStyle = c.style;
        Mask selected = leftMask();  // turned off and without sliders: it still shows
        selected.enabled = false;
        const Image out = Renderer::applyMasks(photo, {selected}, selected.id, nullptr, 1.0);
        const float colour[3] = {c.r, c.g, c.b};
        for (int ch = 0; ch < 3; ++ch) {
            // For a photo value of 0.2 under the red style, the red channel becomes 0.45 x 0.2 +
            // 0.55 x 1 = 0.64.
            EXPECT_NEAR(out.pixel(3, 5)[ch], 0.45f * photo.pixel(3, 5)[ch] + 0.55f * colour[ch], 1e-5f);
            EXPECT_EQ(out.pixel(W - 3, 5)[ch], photo.pixel(W - 3, 5)[ch]);
        }
    }
}

TEST_F(LocalAdjustmentsTest, BlackAndWhiteOverlayShowsTheMaskInsteadOfThePhoto) {
    Renderer::maskOverlayStyle = Renderer::MaskOverlayStyle::blackAndWhite;
    const Image photo = colourfulImage(W, H);
    Mask m = withExposure(topMask(), 1);
    // Half strength makes the covered area read 0.5, which shows that the overlay includes the
    // amount and not just the shape.
    m.amount = 50;
    const Image out = Renderer::applyMasks(photo, {m}, m.id, nullptr, 1.0);
    ASSERT_EQ(out.extent(), photo.extent());
    // The checks below read the blue and alpha entries, so a one-channel mask image must stop the
    // test here.
    ASSERT_EQ(out.channels(), 4);
    EXPECT_NEAR(out.pixel(5, 2)[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out.pixel(5, 2)[2], 0.5f, 1e-6f);
    EXPECT_EQ(out.pixel(5, 2)[3], 1.0f);
    EXPECT_EQ(out.pixel(5, H - 2)[1], 0.0f);
}

TEST_F(LocalAdjustmentsTest, OnlyTopLevelMasksCanBeSelected) {
    const Image photo = colourfulImage(W, H);
    Mask top = allMask(true);
    top.intersect = {leftMask()};
    // The id belongs to a sub-mask. It matches no top-level mask, and the parent has no sliders,
    // so the photo must come out unchanged.
    const QString subID = top.intersect.front().id;
    const Image out = Renderer::applyMasks(photo, {top}, subID, nullptr, 1.0);
    EXPECT_TRUE(sameBytes(out, photo));
    // A later mask with the selected id replaces the earlier one's overlay.
    Mask first = leftMask(), second = rightMask();
    // Gives two masks the same id on purpose: only the right half may be tinted, since the last
    // match wins and the overlays don't add up.
    second.id = first.id;
    const Image both = Renderer::applyMasks(photo, {first, second}, first.id, nullptr, 1.0);
    EXPECT_EQ(both.pixel(3, 5)[1], photo.pixel(3, 5)[1]);
    EXPECT_NE(both.pixel(W - 3, 5)[1], photo.pixel(W - 3, 5)[1]);
}

TEST_F(LocalAdjustmentsTest, EveryMaskIsMeasuredOnThePhotoBeforeAnyLocalAdjustment) {
    // Left half red, right half blue. The first mask turns the left half grey (saturation -100); the
    // second selects red: it must still find the left half, as it was when the stage began.
    const Image photo = opaqueImage(W, H, [](int x, int, int c) {
        if (x < W / 2) return c == 0 ? 0.6f : 0.05f;
        return c == 2 ? 0.6f : 0.05f;
    });
    Mask desaturate = leftMask();
    desaturate.saturation = -100;
    Mask reds(QStringLiteral("color"));
    // Without refinement and feather the colour mask has no softened edge, so column 3 gets its
    // full weight.
    reds.refine = false;
    reds.feather = 0;
    // The photo holds linear values but a sample is stored encoded, so the picked colour has to be
    // converted first.
    reds.sample = {imaging::srgbEncodeExact(0.6), imaging::srgbEncodeExact(0.05), imaging::srgbEncodeExact(0.05)};
    reds.exposure = 1;
    const Image out = Renderer::applyMasks(photo, {desaturate, reds}, std::nullopt, nullptr, 1.0);
    const Image grey = Renderer::applyLocalAdjustments(photo, desaturate, 1.0);
    // The factor 2 proves that both masks acted on the left half. Had the colour mask been
    // measured on the already grey pixels, it would have missed them and the exposure would be
    // absent.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.pixel(3, 5)[c], 2 * grey.pixel(3, 5)[c], 1e-5f) << c;
    EXPECT_EQ(out.pixel(W - 3, 5)[2], 0.6f);
}

TEST_F(LocalAdjustmentsTest, WorkLimitedToTheMasksReachMatchesWholeImageWork) {
    // Spatial sliders near a small radial mask: adjusting only around the mask gives what adjusting the
    // whole photo and blending gives.
    const Image photo = colourfulImage(160, 120);
    // On 160 x 120 pixels this is an ellipse around (48, 42) with semi-axes of 16 and 14.4 pixels,
    // so most of the photo lies outside its reach.
    Mask m(QStringLiteral("radial"));
    m.x0 = 0.3;
    m.y0 = 0.35;
    m.x1 = 0.1;
    m.y1 = 0.12;
    m.feather = 60;
    m.clarity = 60;
    m.texture = -40;
    m.sharpness = 50;
    m.exposure = 0.3;
    m.contrast = 25;
    const Image out = Renderer::applyMasks(photo, {m}, std::nullopt, nullptr, 0.5);
    const auto maskImage = Renderer::combineMasks(m, photo, nullptr, photo.extent());
    ASSERT_TRUE(maskImage);
    const Image reference =
        Renderer::blendThroughMask(Renderer::applyLocalAdjustments(photo, m, 0.5), photo, *maskImage);
    EXPECT_LT(maxAbsDiff(out, reference), 2e-5);
    // Guards the comparison above, which would also pass if neither path changed anything.
    EXPECT_GT(maxAbsDiff(out, photo), 0.05);
}

TEST_F(LocalAdjustmentsTest, ToneSlidersFollowTheirCurves) {
    auto encoded = [](float linear) { return float(imaging::srgbEncodeExact(linear)); };
    auto decoded = [](double e) { return float(imaging::srgbDecodeExact(e)); };
    // Contrast -100 pulls every (Display P3 encoded) tone 40 % of the way towards 0.5; greys stay grey.
    for (float grey : {0.02f, 0.2f, 0.7f}) {
        // An encoded tone of 0.9 would move to 0.9 + (0.5 - 0.9) x 0.4 = 0.74, while 0.5 itself
        // stays put.
        const double e = encoded(grey);
        EXPECT_NEAR(toneOf(grey, [](Mask& m) { m.contrast = -100; }), decoded(e + (0.5 - e) * 0.4), 2e-3) << grey;
    }
    // Contrast 100 moves 60 % of the way to the S-curve.
    const float g = 0.2f;
    const double e = encoded(g);
    // Linear 0.2 encodes to about 0.4845, so the lower branch applies: s is about 0.4695, and 60 %
    // of the way there is about 0.4755. Both branches meet at 0.5.
    const double s = e < 0.5 ? 2 * e * e : 1 - 2 * (1 - e) * (1 - e);
    EXPECT_NEAR(toneOf(g, [](Mask& m) { m.contrast = 100; }), decoded(e + (s - e) * 0.6), 2e-3);
    // Shadows lift the dark third, highlights the light third.
    EXPECT_GT(toneOf(0.05f, [](Mask& m) { m.shadows = 100; }), 0.05f + 0.02f);
    EXPECT_GT(toneOf(0.45f, [](Mask& m) { m.highlights = 100; }), 0.45f + 0.05f);
}

TEST_F(LocalAdjustmentsTest, TheToneTableNeverFalls) {
    // Extreme settings whose formula would bend back down: brighter inputs never come out darker.
    Mask m = allMask(true);
    // Neighbouring tone ranges are pulled in opposite directions, blacks up against shadows down
    // and highlights up against whites down.
    m.shadows = -100;
    m.highlights = 100;
    m.whites = -100;
    m.blacks = 100;
    m.contrast = 100;
    const Image ramp = opaqueImage(256, 1, [](int x, int, int) { return float(x) / 255.0f; });
    const Image out = Renderer::applyLocalAdjustments(ramp, m, 1.0);
    // Equal neighbours are allowed, so the curve may run flat but may not drop between two steps
    // of 1/255.
    for (int x = 1; x < 256; ++x) EXPECT_GE(out.pixel(x, 0)[0], out.pixel(x - 1, 0)[0]) << x;
}

TEST_F(LocalAdjustmentsTest, HueTurnsHalfWayRoundEitherWay) {
    const Image photo = colourfulImage(16, 8);
    Mask a = allMask(true), b = allMask(true);
    a.hue = 100;
    b.hue = -100;
    const Image plus = Renderer::applyLocalAdjustments(photo, a, 1.0);
    const Image minus = Renderer::applyLocalAdjustments(photo, b, 1.0);
    // Hue 100 and -100 stand for +180 and -180 degrees, which are the same rotation; only rounding
    // may differ.
    EXPECT_LT(maxAbsDiff(plus, minus), 1e-5);
    EXPECT_GT(maxAbsDiff(plus, photo), 0.05);
}

TEST_F(LocalAdjustmentsTest, WarmerTemperatureRaisesRedAgainstBlue) {
    Mask m = allMask(true);
    m.temperature = 50;
    const Image out = Renderer::applyLocalAdjustments(greyImage(4, 4, 0.3f), m, 1.0);
    // The input is grey, so any gap between red and blue comes from the temperature slider.
    EXPECT_GT(out.pixel(0, 0)[0], out.pixel(0, 0)[2] + 0.01f);
}

TEST_F(LocalAdjustmentsTest, SlidersThatAreNotNumbersDoNothingHarmful) {
    const Image photo = colourfulImage(W, H);
    Mask m = allMask(true);
    m.exposure = std::numeric_limits<double>::quiet_NaN();
    m.clarity = std::numeric_limits<double>::infinity();
    // The scale is NaN as well, so the stage meets three non-finite numbers at once and must still
    // return the photo byte for byte.
    const Image out = Renderer::applyMasks(photo, {m}, std::nullopt, nullptr, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(sameBytes(out, photo));
}

TEST(MaskOverlayStyleTest, RawValuesRoundTripInOrder) {
    // Must list the names in the order of allMaskOverlayStyles and be just as long, because the
    // loop takes its bound from that array and indexes this one.
    const char* names[] = {"red", "green", "blue", "white", "blackAndWhite"};
    for (std::size_t i = 0; i < Renderer::allMaskOverlayStyles.size(); ++i) {
        const auto style = Renderer::allMaskOverlayStyles[i];
        EXPECT_EQ(Renderer::rawValue(style), QLatin1String(names[i]));
        EXPECT_EQ(Renderer::maskOverlayStyleFromRawValue(QLatin1String(names[i])), style);
    }
    EXPECT_FALSE(Renderer::maskOverlayStyleFromRawValue(QStringLiteral("Red")));
    EXPECT_FALSE(Renderer::maskOverlayStyleFromRawValue(QString()));
}
