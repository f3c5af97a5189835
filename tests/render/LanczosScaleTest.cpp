/*
 * Checks that Renderer::lanczosScale shrinks an image until its longer side equals the given edge,
 * keeps the proportions and places the result at (0, 0). When there is nothing to reduce or the
 * edge is unusable, the input comes back with its own origin and buffer.
 */
#include "render/LanczosScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumivale;

namespace {

Image filled(int width, int height, float value) {
    Image image(width, height);
    float* p = image.mutableData();
    for (std::size_t i = 0; i < image.floatCount(); ++i) p[i] = value;
    return image;
}

} // namespace

TEST(LanczosScaleTest, ReducesTheLongSideToTheEdgeAndStartsAtOrigin) {
    struct Case {
        int width, height;
        double edge;
        int expectedWidth, expectedHeight;
    };
    // For 600 x 400 and edge 48 the factor is 48 / 600 = 0.08, so the short side becomes 400 x
    // 0.08 = 32.
    const Case cases[] = {
        {600, 400, 48, 48, 32},
        {400, 600, 48, 32, 48},
        {80, 60, 48, 48, 36},
        {100, 100, 10, 10, 10},
    };
    for (const Case& c : cases) {
        Image image = filled(c.width, c.height, 0.5f);
        // A non-zero origin, so that the checks for (0, 0) below can fail.
        image.setOrigin(7, -3);
        const Image out = Renderer::lanczosScale(image, c.edge);
        EXPECT_EQ(out.width(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(out.height(), c.expectedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(out.extent().x, 0);
        EXPECT_EQ(out.extent().y, 0);
        EXPECT_NEAR(out.pixel(out.width() / 2, out.height() / 2)[0], 0.5f, 1e-4f);
    }
}

TEST(LanczosScaleTest, NeverEnlargesAndIgnoresEdgesThatAreNotPositive) {
    Image image = filled(30, 20, 0.25f);
    image.setOrigin(5, 5);
    // 30 equals the longer side, the boundary where reduction stops.
    for (double edge : {30.0, 31.0, 480.0, 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        const Image out = Renderer::lanczosScale(image, edge);
        EXPECT_EQ(out.extent(), image.extent()) << edge;
        EXPECT_EQ(out.data(), image.data()) << edge; // the very same pixels, untouched
    }
}

TEST(LanczosScaleTest, EmptyImageStaysEmpty) {
    EXPECT_TRUE(Renderer::lanczosScale(Image(), 10).isEmpty());
}
