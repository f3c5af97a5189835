/*
 * Compares generated gradients and area averages with values worked out by hand. Pixel centres lie
 * at half coordinates, so pixel (10, 10) is sampled at (10.5, 10.5), and the gradient points are
 * placed to give round distances.
 */
#include "imaging/Generators.h"
#include "imaging/Statistics.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(Generators, RadialGradientRampsLinearlyBetweenItsRadii) {
    const Image g = imaging::radialGradient(Extent{0, 0, 21, 21}, PointF{10.5, 10.5}, 2, 8, {1, 1, 1, 1}, {0, 0, 0, 1});
    EXPECT_FLOAT_EQ(g.pixel(10, 10)[0], 1.0f);
    EXPECT_FLOAT_EQ(g.pixel(15, 10)[0], 0.5f);  // distance 5: halfway from 2 to 8
    EXPECT_FLOAT_EQ(g.pixel(20, 10)[0], 0.0f);
    // Equal radii leave no ramp, only a step. Pixel 2 lies at distance exactly 2 and still takes
    // the inner colour.
    const Image hard = imaging::radialGradient(Extent{0, 0, 5, 1}, PointF{0.5, 0.5}, 2, 2, {1, 1, 1, 1}, {0, 0, 0, 1}, 1);
    EXPECT_EQ(hard.channels(), 1);
    EXPECT_EQ(hard.pixel(2, 0)[0], 1.0f);
    EXPECT_EQ(hard.pixel(3, 0)[0], 0.0f);
}

TEST(Generators, SmoothLinearGradientIsAnSCurveAlongItsLine) {
    const Image g = imaging::smoothLinearGradient(Extent{0, 0, 11, 3}, PointF{0.5, 0}, PointF{10.5, 0}, {1, 1, 1, 1}, {0, 0, 0, 1});
    EXPECT_FLOAT_EQ(g.pixel(0, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(g.pixel(5, 2)[0], 0.5f);
    // The centre 2.5 is 2 of 10 units along the line, so t = 0.2 and the S-curve t * t * (3 - 2t)
    // gives 0.104, leaving 0.896.
    EXPECT_NEAR(g.pixel(2, 1)[0], 1 - (0.04 * (3 - 0.4)), 1e-6);  // t = 0.2
    EXPECT_FLOAT_EQ(g.pixel(10, 0)[0], 0.0f);
    EXPECT_TRUE(imaging::smoothLinearGradient(Extent{0, 0, 2, 2}, PointF{NAN, 0}, PointF{1, 1}, {}, {}).isEmpty());
}

TEST(Statistics, AreaAverageOfTheOverlap) {
    Image in = makeImage(4, 2, [](int x, int y, int c) { return c == 3 ? 1.0f : float(x + 4 * y); });
    in.setOrigin(10, 10);
    const auto all = imaging::areaAverage(in, in.extent());
    ASSERT_TRUE(all);
    EXPECT_FLOAT_EQ((*all)[0], 3.5f);
    // Extents use the image's own origin, so only pixels (10, 10) and (11, 10) overlap. They hold
    // 0 and 1, hence 0.5.
    const auto part = imaging::areaAverage(in, Extent{0, 0, 12, 11});
    ASSERT_TRUE(part);
    EXPECT_FLOAT_EQ((*part)[1], 0.5f);
    EXPECT_FALSE(imaging::areaAverage(in, Extent{0, 0, 5, 5}));
}
