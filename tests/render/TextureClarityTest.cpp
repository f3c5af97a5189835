/*
 * Checks that texture and clarity are unsharp masks whose radius grows with the image size. The
 * slider divided by 100 multiplies a fixed strength, 0.8 for texture and 0.7 for clarity, and its
 * sign chooses between strengthening and softening.
 */
#include "render/TextureClarity.h"

#include "imaging/Sharpen.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

TEST(TextureClarity, ZeroAndNotANumberChangeNothing) {
    const Image image = edgeImage(30, 20);
    // Comparing pointers is stricter than comparing pixels: a neutral setting must return the same
    // buffer.
    EXPECT_EQ(Renderer::applyTexture(image, 0).data(), image.data());
    EXPECT_EQ(Renderer::applyClarity(image, 0).data(), image.data());
    EXPECT_EQ(Renderer::applyClarity(image, NAN).data(), image.data());
}

TEST(TextureClarity, RadiusFollowsTheImageSizeAndNegativeSoftens) {
    const Image image = edgeImage(800, 4);
    // Texture: radius 800 x 0.0025 = 2, intensity -0.8; clarity: radius 9.6, intensity 0.7.
    EXPECT_TRUE(sameBytes(Renderer::applyTexture(image, -100), imaging::unsharpMask(image, 2.0, -0.8)));
    EXPECT_TRUE(sameBytes(Renderer::applyClarity(image, 100), imaging::unsharpMask(image, 800 * 0.012, 0.7)));
    EXPECT_TRUE(sameBytes(Renderer::applyClarity(image, -100), imaging::unsharpMask(image, 800 * 0.012, -0.7)));
    // Softening lowers the step right at the edge; strengthening overshoots it.
    EXPECT_GT(Renderer::applyTexture(image, -100).pixel(399, 1)[0], 0.1f);
    EXPECT_LT(Renderer::applyClarity(image, 100).pixel(399, 1)[0], 0.1f);
}
