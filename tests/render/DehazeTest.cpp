#include "render/Dehaze.h"

#include "SpatialTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

using namespace spatialtest;

TEST(Dehaze, NoAmountLeavesTheImage) {
    const Image image = asymmetricImage(20, 12);
    for (double amount : {0.0, -30.0, std::numeric_limits<double>::quiet_NaN()}) {
        const Image out = Renderer::dehaze(image, amount);
        EXPECT_EQ(out.data(), image.data()) << amount;
    }
}

TEST(Dehaze, ClearsTheHazeModelOnFlatAreas) {
    struct Case {
        float value;
        double amount;
        float expected;
    } cases[] = {
        {0.5f, 50, float((0.5 - 0.39 * 0.5) / (1 - 0.39 * 0.5))},
        {1.0f, 100, 1.0f},   // white stays white
        {0.2f, 150, float((0.2 - 0.78 * 0.2) / (1 - 0.78 * 0.2))}, // beyond 100 acts as 100
    };
    for (const Case& c : cases) {
        const Image out = Renderer::dehaze(constantImage(30, 20, c.value, c.value, c.value), c.amount);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.pixel(15, 10)[k], c.expected, 1e-5) << c.value;
        EXPECT_EQ(out.pixel(15, 10)[3], 1.0f);
    }
    // No dark channel (one component at 0 everywhere): nothing changes.
    const Image red = constantImage(30, 20, 0.7f, 0.0f, 0.3f);
    const Image out = Renderer::dehaze(red, 80);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out.pixel(3, 4)[k], red.pixel(3, 4)[k]);
}

TEST(Dehaze, OverRangeHighlightsStayFinitePositiveAndInOrder) {
    // Where a x D reaches 1 (D = 1 / 0.78) or more, the plain quotient would be infinite or flip sign.
    const float values[] = {1.0f, float(1 / 0.78), 1.5f, 3.0f, 100.0f, 60000.0f};
    float previous = 0;
    for (float v : values) {
        const Image out = Renderer::dehaze(constantImage(16, 16, v, v, v), 100);
        ASSERT_TRUE(allFinite(out)) << v;
        const float o = out.pixel(8, 8)[0];
        EXPECT_GE(o, v) << v;
        EXPECT_GT(o, previous) << v;
        previous = o;
    }
    // A bright over-range patch inside a normal scene: every pixel finite, none flipped below its input's
    // sign.
    Image scene = opaqueImage(40, 40, [](int x, int y, int) { return (x > 12 && x < 28 && y > 12 && y < 28) ? 4.0f : 0.6f; });
    const Image out = Renderer::dehaze(scene, 100);
    ASSERT_TRUE(allFinite(out));
    EXPECT_GT(out.pixel(20, 20)[1], 4.0f);
}

TEST(Dehaze, AStrayNaNStaysWhereItIs) {
    Image image = constantImage(40, 30, 0.4f, 0.45f, 0.5f);
    image.mutablePixel(10, 10)[1] = std::numeric_limits<float>::quiet_NaN();
    const Image out = Renderer::dehaze(image, 60);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(out.pixel(x, y)[k])) << x << "," << y;
    EXPECT_NEAR(out.pixel(35, 25)[0], Renderer::dehaze(constantImage(40, 30, 0.4f, 0.45f, 0.5f), 60).pixel(35, 25)[0], 2e-3);
}

TEST(Dehaze, HazeEstimateFollowsTheLongerSide) {
    // The same scene at two sizes (three times apart, so pixel centres line up) clears alike: the haze
    // estimate's blur grows with the image. Bright haze on the left, a dark area on the right.
    auto scene = [](int width) {
        return opaqueImage(width, width / 2, [width](int x, int, int) { return x < width / 2 ? 0.8f : 0.1f; });
    };
    const Image small = Renderer::dehaze(scene(64), 70);
    const Image large = Renderer::dehaze(scene(192), 70);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(small.pixel(32, 16)[k], large.pixel(97, 48)[k], 0.01);
        EXPECT_NEAR(small.pixel(33, 16)[k], large.pixel(100, 48)[k], 0.01);
        EXPECT_NEAR(small.pixel(60, 16)[k], large.pixel(181, 48)[k], 0.01);
    }
    // Next to the haze the dark area is cleared harder than far from it.
    EXPECT_LT(small.pixel(32, 16)[0], small.pixel(60, 16)[0] - 0.05);
}

} // namespace
} // namespace lumivale
