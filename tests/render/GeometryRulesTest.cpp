/*
 * Checks the plain numbers behind the geometry controls: stretch factors, the share of the frame
 * kept after straightening or upright correction, and the angle that levels a line in a stretched
 * picture. The scales are also compared with Renderer::outputSize, because both must describe the
 * same frame. Out-of-range sliders saturate, and NaN acts as a neutral value.
 */
#include "render/GeometryStage.h"
#include "render/LevelAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace lumivale {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

Geometry stretched(double stretch) {
    Geometry g;
    g.stretch = stretch;
    return g;
}

struct StretchCase {
    double stretch;
    double horizontal, vertical;
};

TEST(StretchFactors, WidenForNegativeHeightenForPositiveAndSaturateAtTheEnds) {
    // One side grows by |stretch| / 200 while the other stays at 1, so 50 gives 1.25, and anything
    // past 100 in either direction stays at 1.5.
    const StretchCase cases[] = {
        {0, 1, 1},       {100, 1, 1.5},  {250, 1, 1.5}, {-100, 1.5, 1}, {-250, 1.5, 1},
        {50, 1, 1.25},   {-50, 1.25, 1}, {nan, 1, 1},   {inf, 1, 1.5},  {-inf, 1.5, 1},
    };
    for (const StretchCase& c : cases) {
        const auto f = Renderer::stretchFactors(stretched(c.stretch));
        EXPECT_DOUBLE_EQ(f.horizontal, c.horizontal) << c.stretch;
        EXPECT_DOUBLE_EQ(f.vertical, c.vertical) << c.stretch;
    }
    EXPECT_EQ(Renderer::stretchFactors(stretched(250)), Renderer::stretchFactors(stretched(100)));
    EXPECT_EQ(Renderer::stretchFactors(stretched(-250)), Renderer::stretchFactors(stretched(-100)));
}

TEST(StraightenScale, IsTheZoomThatKeepsATurnedFrameFilled) {
    EXPECT_DOUBLE_EQ(Renderer::straightenScale(1.5, 0), 1);
    const double t = 10 * std::numbers::pi / 180;
    // For 1.5 and 10 degrees this is 1 / (0.1736 x 1.5 + 0.9848), about 0.803 of each side. The
    // ratio used is long side over short side, which is why 2/3 and 1.5 agree below.
    EXPECT_DOUBLE_EQ(Renderer::straightenScale(1.5, 10), 1 / (std::sin(t) * 1.5 + std::cos(t)));
    // Portrait and landscape frames of the same shape, and either direction, zoom alike.
    EXPECT_DOUBLE_EQ(Renderer::straightenScale(2.0 / 3, -10), Renderer::straightenScale(1.5, 10));
    // Doubtful inputs stay finite: a frame without a shape counts as square, an angle without a value as 0.
    EXPECT_DOUBLE_EQ(Renderer::straightenScale(0, 10), Renderer::straightenScale(1, 10));
    EXPECT_DOUBLE_EQ(Renderer::straightenScale(nan, 10), Renderer::straightenScale(1, 10));
    EXPECT_DOUBLE_EQ(Renderer::straightenScale(1.5, nan), 1);
}

TEST(UprightScale, InsetsEachSideByUpTo22PercentPerSlider) {
    Geometry g;
    EXPECT_DOUBLE_EQ(Renderer::uprightScale(g), 1);
    g.vertical = 50;
    g.horizontal = -100;
    // Vertical 50 takes 0.11 from each side and horizontal -100 takes 0.22; the insets add up,
    // leaving 1 - 2 x 0.33 = 0.34.
    EXPECT_NEAR(Renderer::uprightScale(g), 0.34, 1e-12);
    g.vertical = -400;
    g.horizontal = nan;
    // -400 is held to -100 and NaN counts as 0, so 1 - 2 x 0.22 remains.
    EXPECT_NEAR(Renderer::uprightScale(g), 0.56, 1e-12);
}

TEST(UprightScale, IsTheFrameTheGeometryStageKeeps) {
    Geometry g;
    g.vertical = 30;
    g.horizontal = 20;
    // The insets are 0.066 and 0.044, so the scale is 0.78 and the size 780 x 624.
    const QSizeF size = Renderer::outputSize(g, 1000, 800);
    EXPECT_NEAR(size.width(), 1000 * Renderer::uprightScale(g), 1e-9);
    EXPECT_NEAR(size.height(), 800 * Renderer::uprightScale(g), 1e-9);
    // Cleared first so that the upright insets do not mix with the straightening zoom.
    g = Geometry{};
    g.straighten = 7;
    EXPECT_NEAR(Renderer::outputSize(g, 1000, 800).width(), 1000 * Renderer::straightenScale(1.25, 7), 1e-9);
}

TEST(LevelAngle, AllowsForTheStretch) {
    EXPECT_DOUBLE_EQ(Renderer::levelAngle(Geometry{}, 10), 10);
    // At a right angle or beyond the angle passes through unchanged, even with a stretch set.
    EXPECT_DOUBLE_EQ(Renderer::levelAngle(stretched(100), 90), 90);
    EXPECT_DOUBLE_EQ(Renderer::levelAngle(stretched(100), -95), -95);
    // The slope is multiplied by the vertical factor: atan(1.5 x tan 10) is about 14.8 degrees. A
    // horizontal stretch divides it instead, giving about 6.7.
    EXPECT_NEAR(Renderer::levelAngle(stretched(100), 10), 14.8, 0.05);
    EXPECT_NEAR(Renderer::levelAngle(stretched(-100), 10), 6.7, 0.05);
    EXPECT_NEAR(Renderer::levelAngle(stretched(100), -10), -Renderer::levelAngle(stretched(100), 10), 1e-12);
}

} // namespace
} // namespace lumivale
