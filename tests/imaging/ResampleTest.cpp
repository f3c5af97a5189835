/*
 * Checks Lanczos scaling, resizing to an exact size and 2 x 2 box averaging. Scaling by a factor
 * moves the origin along with the image, while resizing and box halving put the result at (0, 0).
 * Most inputs are constants, steps or patterns whose result is known in advance; the rest check
 * edge cases and equal bytes across thread counts.
 */
#include "imaging/Resample.h"
#include "imaging/Warp.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumivale;
using namespace lumivale::testing;

TEST(LanczosScale, KeepsAConstantImageConstantWhenShrinkingAndEnlarging) {
    const Image in = constantImage(50, 30, 0.2f, 0.7f, 3.0f, 1.0f);
    for (double scale : {0.1, 0.33, 0.5, 1.0, 1.7, 3.0}) {
        const Image out = imaging::lanczosScale(in, scale);
        ASSERT_FALSE(out.isEmpty());
        // The reference is built from the output's own size, so this checks values only; sizes
        // have their own table below.
        EXPECT_LT(maxAbsDiff(out, constantImage(out.width(), out.height(), 0.2f, 0.7f, 3.0f, 1.0f)), 1e-5) << scale;
    }
}

TEST(LanczosScale, AveragesAFineCheckerboardInsteadOfAliasing) {
    const Image in = makeImage(240, 160, [](int x, int y, int c) { return c == 3 ? 1.0f : float((x + y) % 2); });
    for (double scale : {0.3, 0.137, 0.5}) {
        const Image out = imaging::lanczosScale(in, scale);
        // Picking every second pixel at scale 0.5 would hit squares of one colour and give all 0
        // or all 1. Only true averaging lands near 0.5. The step of 4 visits the first channel.
        for (std::size_t i = 0; i < out.floatCount(); i += 4) EXPECT_NEAR(out.data()[i], 0.5f, 0.03f) << scale;
    }
}

// The aspect multiplies the horizontal scale only. In the third row of the table, height is 400 *
// 205 / 400 = 205 and width 600 * 307 / 600 = 307.
struct ScaleCase {
    int width, height;
    double scale, aspect;
    Extent expected;
};

class LanczosScaleExtent : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(LanczosScaleExtent, SnapsTheScaledExtentToWholePixels) {
    const ScaleCase& c = GetParam();
    const Image out = imaging::lanczosScale(constantImage(c.width, c.height, 1, 1, 1), c.scale, c.aspect);
    EXPECT_EQ(out.extent(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LanczosScaleExtent,
    ::testing::Values(ScaleCase{600, 400, 0.08, 1, {0, 0, 48, 32}},           // long edge 48 of 600
                      ScaleCase{80, 60, 0.8, 1, {0, 0, 64, 48}},
                      ScaleCase{600, 400, 205.0 / 400, (307.0 / 600) / (205.0 / 400), {0, 0, 307, 205}},
                      ScaleCase{10, 10, 0.25, 1, {0, 0, 2, 2}},                 // 2.5 snaps down
                      ScaleCase{3, 3, 0.1, 1, {0, 0, 1, 1}},                    // never below one pixel
                      ScaleCase{20, 10, 2.0, 1, {0, 0, 40, 20}}));

TEST(LanczosScale, ScalesAboutThePlaneOrigin) {
    Image in = constantImage(40, 20, 1, 1, 1);
    in.setOrigin(10, -6);
    // Position scales with size: 10 becomes 5, -6 becomes -3, and 40 x 20 becomes 20 x 10.
    EXPECT_EQ(imaging::lanczosScale(in, 0.5).extent(), (Extent{5, -3, 20, 10}));
}

TEST(LanczosScale, KeepsTopLeftContentTopLeft) {
    Image in = constantImage(64, 48, 0, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) in.mutablePixel(x, y)[0] = 1.0f;
    // The 8 x 8 patch shrinks to 2 x 2 in a 16 x 12 result, so a flip on either axis would light
    // another corner.
    const Image out = imaging::lanczosScale(in, 0.25);
    EXPECT_GT(out.pixel(0, 0)[0], 0.9f);
    // The absolute value matters because Lanczos weights have negative lobes and can undershoot
    // zero.
    EXPECT_LT(std::fabs(out.pixel(15, 11)[0]), 0.01f);
    EXPECT_LT(std::fabs(out.pixel(0, 11)[0]), 0.01f);
    EXPECT_LT(std::fabs(out.pixel(15, 0)[0]), 0.01f);
}

TEST(LanczosScale, RefusesUnusableScalesWithoutCrashing) {
    const Image in = asymmetricImage(20, 10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An unusable scale hands back the input unchanged, whereas a valid scale with too large a
    // result gives an empty image.
    for (double s : {0.0, -1.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(sameBytes(imaging::lanczosScale(in, s), in)) << s;
    EXPECT_TRUE(sameBytes(imaging::lanczosScale(in, 0.5, nan), in));
    EXPECT_TRUE(imaging::lanczosScale(in, 1e6).isEmpty());  // over the pixel limit
    // The width is held at one pixel, and the weights must not divide down to NaN at so small a
    // scale.
    const Image tiny = imaging::lanczosScale(in, 1e-12);
    ASSERT_EQ(tiny.width(), 1);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(tiny.data()[c]));
}

TEST(LanczosResize, FillsExactlyTheAskedSizeAtTheOrigin) {
    Image in = asymmetricImage(90, 70);
    in.setOrigin(13, -5);
    const Image out = imaging::lanczosResize(in, 31, 17);
    EXPECT_EQ(out.extent(), (Extent{0, 0, 31, 17}));
    EXPECT_TRUE(imaging::lanczosResize(in, 0, 17).isEmpty());
    const Image same = imaging::lanczosResize(in, 90, 70);
    EXPECT_EQ(same.extent(), (Extent{0, 0, 90, 70}));
    // Asking for the current size must not filter at all: the bytes stay the same and only the
    // origin moves.
    EXPECT_TRUE(sameBytes(imaging::moveToOrigin(in), same));
}

TEST(LanczosResize, LargeReductionsKeepTheMeanAndTheLayout) {
    // Left half dark, right half bright: a 10x reduction (block-averaged first) keeps both halves and
    // their mean, and rows of different content stay apart.
    const Image in = makeImage(400, 200, [](int x, int y, int c) {
        if (c == 3) return 1.0f;
        return (x < 200 ? 0.2f : 0.8f) + (y < 100 ? 0.0f : 0.1f);
    });
    const Image out = imaging::lanczosResize(in, 40, 20);
    ASSERT_EQ(out.extent(), (Extent{0, 0, 40, 20}));
    // The sampled pixels keep clear of the steps at output column 20 and row 10, where the filter
    // mixes both sides.
    EXPECT_NEAR(out.pixel(5, 5)[0], 0.2f, 1e-4f);
    EXPECT_NEAR(out.pixel(34, 5)[0], 0.8f, 1e-4f);
    EXPECT_NEAR(out.pixel(5, 15)[1], 0.3f, 1e-4f);
    double sum = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) sum += out.pixel(x, y)[2];
    // 800 is 40 * 20 pixels. The halves average 0.5, and the lower rows add 0.1 over half the
    // height, giving 0.55.
    EXPECT_NEAR(sum / 800, 0.55, 1e-3);
}

TEST(LanczosScale, GivesTheSameBytesForAnyThreadCount) {
    // The reduction has to give equal bytes, not merely close values, however the rows are shared
    // out.
    const Image in = asymmetricImage(400, 300);
    const Image one = withThreads(1, [&] { return imaging::lanczosScale(in, 0.3); });
    const Image many = withThreads(8, [&] { return imaging::lanczosScale(in, 0.3); });
    EXPECT_TRUE(sameBytes(one, many));
}

TEST(BoxHalf, AveragesTwoByTwoBlocksFromTheChosenEdge) {
    // 5 x 3: rows 0, 1, 2 hold 0, 10, 20 (+ column); the odd row is dropped at the anchor's far side.
    Image in = makeImage(5, 3, [](int x, int y, int) { return float(10 * y + x); }, 1, 10, 20);
    const Image top = imaging::boxHalf(in);
    EXPECT_EQ(top.extent(), (Extent{0, 0, 2, 1}));
    // The mean of 0, 1, 10 and 11; the next block holds 2, 3, 12 and 13, and the odd column 4 is
    // dropped.
    EXPECT_FLOAT_EQ(top.pixel(0, 0)[0], 5.5f);  // rows 0-1, columns 0-1
    EXPECT_FLOAT_EQ(top.pixel(1, 0)[0], 7.5f);
    const Image bottom = imaging::boxHalf(in, imaging::HalfAnchor::bottom);
    EXPECT_FLOAT_EQ(bottom.pixel(0, 0)[0], 15.5f);  // rows 1-2
    // Half of one pixel rounds down to none, so the result is empty.
    EXPECT_TRUE(imaging::boxHalf(constantImage(1, 1, 1, 1, 1)).isEmpty());
}
