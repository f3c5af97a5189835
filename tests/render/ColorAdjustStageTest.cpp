/*
 * Checks the colour adjustment step on single pixels, mostly a strong orange whose channels lie
 * far from its luminance. The expected values come from the luminance computed here, so the tests
 * pin down the formula for saturation and black and white, but just the relative behaviour of
 * vibrance.
 */
#include "render/ColorAdjustStage.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

const float orange[3] = {0.8f, 0.3f, 0.05f};

// A null step means there is nothing to do, so the input colour itself is returned and neutral
// settings can be compared like the others.
std::array<float, 3> adjusted(const ColorAdjust& color, const float* rgb = orange) {
    const auto step = Renderer::colorAdjustStep(color);
    const Image out = step ? Renderer::runStep(constantImage(1, 1, rgb[0], rgb[1], rgb[2]), step) : constantImage(1, 1, rgb[0], rgb[1], rgb[2]);
    return {out.pixel(0, 0)[0], out.pixel(0, 0)[1], out.pixel(0, 0)[2]};
}

// The Rec. 709 weights for linear light; for the orange they give 0.17008 + 0.21456 + 0.00361 =
// 0.38825.
float luma(const float* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

} // namespace

TEST(ColorAdjustStage, NeutralValuesMakeNoStep) {
    EXPECT_EQ(Renderer::colorAdjustStep(ColorAdjust{}), nullptr);
    ColorAdjust nan;
    nan.vibrance = NAN;  // counts as set, changes nothing
    const auto out = adjusted(nan);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[std::size_t(c)], orange[c]);
}

TEST(ColorAdjustStage, MonochromeGivesTheLuminanceGrey) {
    ColorAdjust color;
    color.monochrome = true;
    color.saturation = 80;  // after black and white nothing is left to saturate
    const auto out = adjusted(color);
    for (float v : out) EXPECT_NEAR(v, luma(orange), 1e-6);
}

TEST(ColorAdjustStage, SaturationScalesTheDistanceFromLuminance) {
    const float y = luma(orange);
    // The factors are 0, 0.5 and 2. At 100 the orange's blue becomes 0.388 + (0.05 - 0.388) x 2 =
    // -0.288 and its red 1.212, so the step must not clamp to 0..1.
    for (const double s : {-100.0, -50.0, 100.0}) {
        ColorAdjust color;
        color.saturation = s;
        const auto out = adjusted(color);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[std::size_t(c)], y + (orange[c] - y) * (1 + s / 100), 1e-6) << s;
    }
}

TEST(ColorAdjustStage, VibranceFavoursTheLessSaturatedColours) {
    ColorAdjust color;
    color.vibrance = 100;
    const float muted[3] = {0.5f, 0.45f, 0.4f};
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    const auto m = adjusted(color, muted);
    const auto g = adjusted(color, grey);
    const auto strong = adjusted(color, orange);
    EXPECT_GT(m[0] - m[2], 0.1f * 1.5f);  // the muted colour gains clearly
    // A grey has no distance from its luminance, so even full vibrance must not give it a cast.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(g[std::size_t(c)], grey[c]);
    // The saturated orange moves relatively less than the muted colour.
    EXPECT_LT((strong[0] - strong[2]) / (orange[0] - orange[2]), (m[0] - m[2]) / (muted[0] - muted[2]));
}
