/*
 * Checks the one-channel mask from radialMask: 1 in the core, a linear fall to 0 at the radius,
 * and an empty image for unusable parameters. Distances run between pixel centres, so a centre of
 * 10.5 sits on pixel 10. The last argument sets the core as a fraction of the radius.
 */
#include "render/RadialMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

// Takes plane coordinates, while pixel counts from the image's own corner: (10, 10) on a plane
// starting at (5, 5) reads pixel (5, 5).
float at(const Image& m, int x, int y) { return m.pixel(x - m.extent().x, y - m.extent().y)[0]; }

TEST(RadialMask, SolidCoreLinearRampAndBlackOutside) {
    // Centre on the pixel centre (10, 10) of a plane starting at (5, 5); radius 8, core 4.
    const Image m = Renderer::radialMask(Extent{5, 5, 20, 20}, 10.5, 10.5, 8.0, 0.5);
    ASSERT_EQ(m.channels(), 1);
    ASSERT_EQ(m.extent(), (Extent{5, 5, 20, 20}));
    EXPECT_FLOAT_EQ(at(m, 10, 10), 1.0f);
    EXPECT_FLOAT_EQ(at(m, 14, 10), 1.0f);         // on the core's edge
    // Distance 6 gives (8 - 6) / (8 - 4) = 0.5.
    EXPECT_NEAR(at(m, 16, 10), 0.5f, 1e-6);       // halfway through the ramp
    EXPECT_NEAR(at(m, 10, 16), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(at(m, 18, 10), 0.0f);
    EXPECT_FLOAT_EQ(at(m, 24, 24), 0.0f);
}

TEST(RadialMask, FullInnerFractionGivesAHardEdgeIncludingTheCircle) {
    const Image m = Renderer::radialMask(Extent{0, 0, 16, 16}, 8.5, 8.5, 3.0, 1.0);
    // Distance 3 equals the radius and still counts as inside; with a ramp the mask is already 0
    // there.
    EXPECT_FLOAT_EQ(at(m, 11, 8), 1.0f);
    EXPECT_FLOAT_EQ(at(m, 12, 8), 0.0f);
    EXPECT_FLOAT_EQ(at(m, 8, 5), 1.0f);
    EXPECT_FLOAT_EQ(at(m, 8, 4), 0.0f);
}

TEST(RadialMask, EllipseUsesEachSemiAxis) {
    const Image m = Renderer::radialMask(Extent{0, 0, 40, 20}, 20.5, 10.5, 16.0, 4.0, 0.0);
    EXPECT_NEAR(at(m, 28, 10), 0.5f, 1e-6); // 8 of 16 across
    EXPECT_NEAR(at(m, 20, 12), 0.5f, 1e-6); // 2 of 4 down
    EXPECT_FLOAT_EQ(at(m, 20, 15), 0.0f);
}

TEST(RadialMask, InvalidParametersGiveNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Extent e{0, 0, 8, 8};
    EXPECT_TRUE(Renderer::radialMask(e, nan, 4, 3, 0.5).isEmpty());
    EXPECT_TRUE(Renderer::radialMask(e, 4, 4, inf, 0.5).isEmpty());
    EXPECT_TRUE(Renderer::radialMask(e, 4, 4, 0, 0.5).isEmpty());
    EXPECT_TRUE(Renderer::radialMask(e, 4, 4, -2, 0.5).isEmpty());
    EXPECT_TRUE(Renderer::radialMask(e, 4, 4, 3, nan).isEmpty());
    EXPECT_TRUE(Renderer::radialMask(Extent{0, 0, 0, 8}, 4, 4, 3, 0.5).isEmpty());
    // Out-of-range fractions are clamped, not refused.
    EXPECT_FLOAT_EQ(at(Renderer::radialMask(e, 4.5, 4.5, 3, 7), 6, 4), 1.0f);
    // Clamped to 0, the ramp starts at the centre and distance 2 of 3 leaves 1/3; an unclamped -1
    // would give 1/6.
    EXPECT_NEAR(at(Renderer::radialMask(e, 4.5, 4.5, 3, -1), 6, 4), 1.0f / 3.0f, 1e-6);
}

} // namespace
} // namespace lumivale
