#include "render/SampleColor.h"

#include "imaging/ColorSpace.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

using testing::makeImage;

double encoded8(double linear) { return std::round(imaging::srgbEncodeExact(linear) * 255) / 255; }

TEST(SampleSquare, IsASmallSquareAroundThePointClippedToTheExtent) {
    const Extent e{10, 20, 1000, 500};
    // Half side 0.004 x 1000 = 4 pixels each way around the centre (510, 270).
    EXPECT_EQ(Renderer::sampleSquare(e, 0.5, 0.5, 0.004), (Extent{506, 266, 8, 8}));
    // y counts from the top: 0.1 of the way down.
    EXPECT_EQ(Renderer::sampleSquare(e, 0.5, 0.1, 0.004), (Extent{506, 66, 8, 8}));
    // The top-left corner keeps a quarter of the square.
    EXPECT_EQ(Renderer::sampleSquare(e, 0, 0, 0.004), (Extent{10, 20, 4, 4}));
    // Coordinates outside 0..1 (and not numbers) are held to the edges.
    EXPECT_EQ(Renderer::sampleSquare(e, 1.5, -0.2, 0.004), Renderer::sampleSquare(e, 1, 0, 0.004));
    EXPECT_EQ(Renderer::sampleSquare(e, std::numeric_limits<double>::quiet_NaN(), 0, 0.004),
              Renderer::sampleSquare(e, 0, 0, 0.004));
    EXPECT_TRUE(Renderer::sampleSquare(Extent{}, 0.5, 0.5, 0.004).isEmpty());
    // A one-pixel image still has its pixel.
    EXPECT_EQ(Renderer::sampleSquare(Extent{0, 0, 1, 1}, 0.5, 0.5, 0.004), (Extent{0, 0, 1, 1}));
}

TEST(SampleColor, AveragesInLinearLightAndReadsBackAs8BitSRGB) {
    // Left half black, right half 0.5 (linear): the square across the edge averages 0.25 in linear light.
    const Image image = makeImage(1000, 600, [](int x, int, int c) { return c == 3 ? 1.0f : x < 500 ? 0.0f : 0.5f; });
    const auto centre = Renderer::sampleColor(image, 0.5, 0.5);
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ(centre->red, encoded8(0.25));
    EXPECT_DOUBLE_EQ(centre->green, encoded8(0.25));
    const auto right = Renderer::sampleColor(image, 0.9, 0.5);
    ASSERT_TRUE(right);
    EXPECT_DOUBLE_EQ(right->blue, encoded8(0.5));
}

TEST(SampleColor, CountsYFromTheTopAndClampsToTheRange) {
    // Top rows red, bottom rows blue; values above 1 read back as 1.
    const Image image = makeImage(400, 400, [](int, int y, int c) {
        if (c == 3) return 1.0f;
        if (y < 200) return c == 0 ? 3.0f : 0.0f;
        return c == 2 ? 1.0f : 0.0f;
    });
    const auto top = Renderer::sampleColor(image, 0.3, 0.1);
    ASSERT_TRUE(top);
    EXPECT_EQ(*top, (SampledColor{1, 0, 0}));
    const auto bottom = Renderer::sampleColor(image, 0.3, 0.9);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(*bottom, (SampledColor{0, 0, 1}));
    EXPECT_EQ(Renderer::sampleColor(image, 1.5, -0.2), Renderer::sampleColor(image, 1, 0));
    EXPECT_FALSE(Renderer::sampleColor(Image{}, 0.5, 0.5));
}

} // namespace
} // namespace lumivale
