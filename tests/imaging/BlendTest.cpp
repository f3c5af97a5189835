/*
 * Checks blending at two levels: blendPixel() on four plain floats against a table of worked
 * results, then blend() and blendWithMask() on small images. The table settles the arithmetic, so
 * the image tests use easy colours and look at what surrounds it: extents, origins, one-channel
 * planes and mask weights.
 */
#include "imaging/Blend.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

struct BlendCase {
    BlendMode mode;
    float input[4];
    float background[4];
    float expected[4];
};

class BlendModes : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendModes, ComputeThePlatformFormula) {
    const BlendCase& c = GetParam();
    float out[4];
    imaging::blendPixel(c.mode, c.input, c.background, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6) << "channel " << i;
}

// Operand order matters in some rows: subtract is background minus input (0.5 - 1 = -0.5, left
// negative), and divide is background over input (0.25 / 0.5 = 0.5), with 0 for a zero divisor and
// a ceiling of 65504 for 1 / 1e-30. Source-over takes premultiplied colour: 0.2 + 1 * (1 - 0.5) =
// 0.7.
INSTANTIATE_TEST_SUITE_P(
    Table, BlendModes,
    ::testing::Values(
        BlendCase{BlendMode::multiply, {0.5f, 2, 0, 1}, {0.4f, 0.5f, 9, 1}, {0.2f, 1, 0, 1}},
        BlendCase{BlendMode::addition, {0.5f, 2, -1, 1}, {0.4f, 0.5f, 1, 1}, {0.9f, 2.5f, 0, 2}},
        BlendCase{BlendMode::sourceOver, {0.2f, 0.1f, 0, 0.5f}, {1, 1, 1, 1}, {0.7f, 0.6f, 0.5f, 1}},
        BlendCase{BlendMode::maximum, {0.5f, 2, 0, 1}, {0.4f, 3, 1, 0}, {0.5f, 3, 1, 1}},
        BlendCase{BlendMode::minimum, {0.5f, 2, 0, 1}, {0.4f, 3, 1, 0}, {0.4f, 2, 0, 0}},
        BlendCase{BlendMode::screen, {0.5f, 0, 1, 1}, {0.5f, 0.3f, 0.2f, 1}, {0.75f, 0.3f, 1, 1}},
        BlendCase{BlendMode::overlay, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.75f, 0.5f, 1}, {0.25f, 0.75f, 0.5f, 1}},
        BlendCase{BlendMode::softLight, {0.5f, 1, 0, 1}, {0.3f, 0.25f, 0.5f, 1}, {0.3f, 0.5f, 0.25f, 1}},
        BlendCase{BlendMode::subtract, {0.25f, 1, 0, 0}, {1, 0.5f, 0.5f, 1}, {0.75f, -0.5f, 0.5f, 1}},
        BlendCase{BlendMode::divide, {0.5f, 0, 1e-30f, 1}, {0.25f, 1, 1, 1}, {0.5f, 0, 65504, 1}},
        BlendCase{BlendMode::difference, {0.25f, 1, 0, 0}, {1, 0.5f, 0.5f, 1}, {0.75f, 0.5f, 0.5f, 1}}));

TEST(Blend, CoversTheBackgroundAndTreatsMissingInputAsTransparent) {
    const Image background = constantImage(6, 4, 0.5f, 0.5f, 0.5f);
    Image input = constantImage(2, 2, 1, 0, 0);
    // The input now covers columns 4 and 5 of rows 2 and 3, so (5, 3) is blended while (0, 0) lies
    // outside it.
    input.setOrigin(4, 2);
    const Image over = imaging::blend(BlendMode::sourceOver, input, background);
    ASSERT_EQ(over.extent(), background.extent());
    EXPECT_EQ(over.pixel(5, 3)[0], 1.0f);
    EXPECT_EQ(over.pixel(5, 3)[1], 0.0f);
    EXPECT_EQ(over.pixel(0, 0)[0], 0.5f);
    const Image product = imaging::blend(BlendMode::multiply, input, background);
    EXPECT_EQ(product.pixel(0, 0)[3], 0.0f);  // multiplied by transparent black
}

TEST(Blend, ReadsPlanesAsGrey) {
    const Image background = constantImage(2, 2, 0.5f, 1, 2);
    // Column 1 holds 1 in its single channel; blue staying at 1 * 2 = 2 there shows that the value
    // multiplies blue too, not just red.
    const Image mask = makeImage(2, 2, [](int x, int, int) { return float(x); }, 1);
    const Image out = imaging::blend(BlendMode::multiply, mask, background);
    EXPECT_EQ(out.pixel(0, 0)[2], 0.0f);
    EXPECT_EQ(out.pixel(1, 0)[2], 2.0f);
    EXPECT_EQ(out.pixel(1, 0)[3], 1.0f);
}

TEST(BlendWithMask, MixesThroughTheClampedRedChannel) {
    const Image base = constantImage(4, 1, 0, 0, 0);
    const Image adjusted = constantImage(4, 1, 1, 2, 4);
    // The weights act as 0, 0.25, 1 and 1. Unclamped, the last pixel's blue would be 7 * 4 = 28
    // instead of 4.
    const Image mask = makeImage(4, 1, [](int x, int, int) { return x == 0 ? -1.0f : x == 1 ? 0.25f : x == 2 ? 1.0f : 7.0f; }, 1);
    const Image out = imaging::blendWithMask(adjusted, base, mask);
    EXPECT_EQ(out.pixel(0, 0)[1], 0.0f);
    EXPECT_EQ(out.pixel(1, 0)[1], 0.5f);
    EXPECT_EQ(out.pixel(2, 0)[2], 4.0f);
    EXPECT_EQ(out.pixel(3, 0)[2], 4.0f);
    // An empty mask weighs nothing, so the base comes back unchanged.
    EXPECT_TRUE(sameBytes(imaging::blendWithMask(adjusted, base, Image()), base));
}
