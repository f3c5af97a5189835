/*
 * Checks that applyPointColors shifts the pixels near a picked colour and leaves the others alone.
 * Images hold linear light while a PointColor sample holds sRGB-encoded values, so pick encodes
 * before it builds the point. The colour tests use a two-pixel image, one pixel matching the pick
 * and one far from it; the range cases use a single grey pixel and ask just whether it changed.
 */
#include "render/PointColorStage.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

// Two columns: a warm orange on the left, a blue on the right (linear light).
Image twoColours() {
    return makeImage(2, 1, [](int x, int, int c) {
        const float orange[4] = {0.8f, 0.3f, 0.05f, 1}, blue[4] = {0.05f, 0.1f, 0.6f, 1};
        return x == 0 ? orange[c] : blue[c];
    });
}

PointColor pick(float r, float g, float b) {
    return PointColor({srgbEncoded(r), srgbEncoded(g), srgbEncoded(b)});
}

} // namespace

TEST(PointColorStage, NothingToDoReturnsTheInputItself) {
    const Image image = twoColours();
    // Comparing data pointers proves that no copy is made when there is no work.
    EXPECT_EQ(Renderer::applyPointColors(image, {}).data(), image.data());
    PointColor noShift = pick(0.8f, 0.3f, 0.05f);
    PointColor twoValues = pick(0.8f, 0.3f, 0.05f);
    twoValues.sample.resize(2);
    // A real shift, so the two-value sample is the one reason left for skipping this point.
    twoValues.luminance = 50;
    EXPECT_EQ(Renderer::applyPointColors(image, {noShift, twoValues}).data(), image.data());
    EXPECT_EQ(Renderer::pointColorStep({noShift, twoValues}), nullptr);
}

TEST(PointColorStage, LuminanceBrightensOnlyThePickedColour) {
    const Image image = twoColours();
    PointColor point = pick(0.8f, 0.3f, 0.05f);
    point.luminance = 100;
    const Image out = Renderer::applyPointColors(image, {point});
    // A luminance of 100 is +1.2 stops, a gain of about 2.30, so red goes from 0.8 to about 1.84
    // and must not be clipped at 1.
    const float gain = float(std::exp2(1.2));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.pixel(0, 0)[c], image.pixel(0, 0)[c] * gain, 1e-5);
    EXPECT_FLOAT_EQ(out.pixel(0, 0)[3], 1.0f);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.pixel(1, 0)[c], image.pixel(1, 0)[c]);
}

TEST(PointColorStage, SaturationAndHueMoveThePickedColour) {
    const Image image = twoColours();
    PointColor grey = pick(0.8f, 0.3f, 0.05f);
    grey.saturation = -100;
    const Image greyed = Renderer::applyPointColors(image, {grey});
    const float* p = greyed.pixel(0, 0);
    EXPECT_NEAR(p[0], p[1], 1e-5);
    EXPECT_NEAR(p[1], p[2], 1e-5);
    PointColor turned = pick(0.8f, 0.3f, 0.05f);
    turned.hue = 100;
    const Image turnedImage = Renderer::applyPointColors(image, {turned});
    const float* q = turnedImage.pixel(0, 0);
    // Luminance is kept by the turn.
    EXPECT_NEAR(0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2], 0.2126 * 0.8 + 0.7152 * 0.3 + 0.0722 * 0.05, 1e-4);
    // Without this a turn that did nothing would pass, since the untouched pixel has the same
    // luminance, about 0.388.
    EXPECT_GT(std::fabs(q[0] - 0.8f), 0.01);
}

TEST(PointColorStage, EveryMaskIsMeasuredOnTheStageInput) {
    // The first point turns the orange into the blue; the second, picking the blue, must still see the
    // left pixel as orange and so leave it alone.
    const Image image = twoColours();
    PointColor first = pick(0.8f, 0.3f, 0.05f);
    first.luminance = -100;
    PointColor second = pick(0.05f, 0.1f, 0.6f);
    second.luminance = 100;
    const Image out = Renderer::applyPointColors(image, {first, second});
    // Each pixel shows a single shift: red falls from 0.8 to about 0.348, blue rises from 0.6 to
    // about 1.378. If both points acted on the left pixel, their gains would cancel and leave 0.8.
    EXPECT_NEAR(out.pixel(0, 0)[0], 0.8 * std::exp2(-1.2), 1e-5);
    EXPECT_NEAR(out.pixel(1, 0)[2], 0.6 * std::exp2(1.2), 1e-5);
}

struct RangeCase {
    double range;
    double distance;  // lightness difference from the pick
    bool selected;
};

class PointColorRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PointColorRange, SelectsWithinTheScaledRange) {
    const RangeCase c = GetParam();
    // Both are grey, so pixel and pick differ in lightness alone: a distance of 20 compares
    // lightness 70 with 50.
    const float v = greyOfLightness(50 + c.distance);
    const Image image = constantImage(1, 1, v, v, v);
    const float picked = greyOfLightness(50);
    PointColor point = pick(picked, picked, picked);
    point.range = c.range;
    point.luminance = 100;
    // Any change counts, however faint, so range 100 with distance 45, between 21 and 48.3, is
    // still selected. An unselected pixel must keep its exact value.
    const bool changed = Renderer::applyPointColors(image, {point}).pixel(0, 0)[0] != v;
    EXPECT_EQ(changed, c.selected) << "range " << c.range << " distance " << c.distance;
}

// Range 1 or less selects only near-exact matches (tolerance 0.006: up to 0.69); range 100 selects fully
// up to 21 and reaches 0 at 48.3; range 50 (a mask range of 35) 10.5 and 24.15.
INSTANTIATE_TEST_SUITE_P(Cases, PointColorRange,
                         ::testing::Values(RangeCase{0, 0.2, true}, RangeCase{0, 1.5, false}, RangeCase{1, 0.2, true},
                                           RangeCase{1, 1.5, false}, RangeCase{1.4, 0.2, true},
                                           RangeCase{1.4, 1.5, false}, RangeCase{100, 20, true},
                                           RangeCase{100, 45, true}, RangeCase{100, 49, false},
                                           RangeCase{50, 9, true}, RangeCase{50, 25, false}));
