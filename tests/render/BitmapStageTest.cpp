/*
 * Exercises the per-pixel steps for exposure and white balance and the neighbourhood-based noise
 * reduction. The steps are built first and then handed to Renderer::runStep with a small synthetic
 * image, while noise reduction takes the image directly. Neutral settings are expected to cost
 * nothing, giving a null step or the very same pixel buffer, and NaN or infinite settings must
 * still leave finite pixels.
 */
#include "render/BitmapStage.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

TEST(BitmapStage, NoiseGainIsTheBrighteningStillToCome) {
    // The gain is 2 to the power of the exposure, held to 0 to 4 stops: 2 gives 4, 6 is cut to 4
    // and gives 16, and -1 gives 1 because darkening amplifies no noise. NaN counts as no
    // exposure.
    const std::pair<double, double> cases[] = {{0, 1}, {2, 4}, {6, 16}, {4, 16}, {-1, 1}, {0.5, std::sqrt(2.0)},
                                               {NAN, 1}, {INFINITY, 16}, {-INFINITY, 1}};
    for (const auto& [exposure, gain] : cases) EXPECT_DOUBLE_EQ(Renderer::exposureNoiseGain(exposure), gain) << exposure;
}

TEST(BitmapStage, ExposureMultipliesColourByPowersOfTwo) {
    EXPECT_EQ(Renderer::exposureStep(0), nullptr);
    const Image image = colourfulImage(4, 3);
    const Image out = Renderer::runStep(image, Renderer::exposureStep(1.5));
    const float gain = float(std::exp2(1.5));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out.pixel(x, y)[c], image.pixel(x, y)[c] * gain);
            // Alpha must stay out of the gain, here about 2.83, or an opaque image would stop
            // being opaque.
            EXPECT_FLOAT_EQ(out.pixel(x, y)[3], 1.0f);
        }
    // A bare 2^1e300 is infinite, so the exposure has to be bounded before it reaches the pixels.
    EXPECT_TRUE(allFinite(Renderer::runStep(image, Renderer::exposureStep(1e300))));
}

TEST(BitmapStage, WhiteBalanceWarmsAndTints) {
    EXPECT_EQ(Renderer::whiteBalanceStep(WhiteBalance{}), nullptr);
    // With equal channels in the input, any difference between channels afterwards comes from the
    // step itself.
    const Image white = constantImage(1, 1, 0.5f, 0.5f, 0.5f);
    WhiteBalance warm;
    warm.temperature = 60;
    const Image warmed = Renderer::runStep(white, Renderer::whiteBalanceStep(warm));
    const float* w = warmed.pixel(0, 0);
    EXPECT_GT(w[0], w[2] + 0.05f);
    WhiteBalance cool;
    cool.temperature = -60;
    const Image cooled = Renderer::runStep(white, Renderer::whiteBalanceStep(cool));
    const float* k = cooled.pixel(0, 0);
    EXPECT_LT(k[0], k[2] - 0.05f);
    WhiteBalance magenta;
    magenta.tint = 50;  // positive tint moves towards magenta: green falls against red and blue
    const Image tinted = Renderer::runStep(white, Renderer::whiteBalanceStep(magenta));
    const float* m = tinted.pixel(0, 0);
    EXPECT_LT(m[1], m[0]);
    EXPECT_LT(m[1], m[2]);
    WhiteBalance broken;
    broken.temperature = NAN;
    broken.tint = -INFINITY;
    EXPECT_TRUE(allFinite(Renderer::runStep(white, Renderer::whiteBalanceStep(broken))));
}

TEST(BitmapStage, NoiseReductionSmoothsSmallVariationsAndKeepsEdges) {
    const Image noisy = makeImage(24, 24, [](int x, int y, int c) {
        if (c == 3) return 1.0f;
        const float base = x < 12 ? 0.1f : 0.7f;
        // The pattern runs from -2 to 2, so the offsets reach 0.004 either way around a base that
        // jumps by 0.6 at x = 12.
        return base + (((x * 7 + y * 13) % 5) - 2) * 0.002f;  // small, below the noise level
    });
    // Comparing data pointers shows that an amount of 0 or NaN hands back the input's own pixels,
    // not an equal copy.
    EXPECT_EQ(Renderer::reduceBitmapNoise(noisy, 0, 50).data(), noisy.data());
    EXPECT_EQ(Renderer::reduceBitmapNoise(noisy, NAN, 50).data(), noisy.data());
    const Image out = Renderer::reduceBitmapNoise(noisy, 60, 0);
    // Measures the green range inside the dark half, away from the border and the edge, so that
    // neither counts as noise. The input's range is 0.008, so the result must stay below 0.004.
    auto spread = [](const Image& image) {
        double lo = 1, hi = 0;
        for (int y = 4; y < 20; ++y)
            for (int x = 2; x < 8; ++x) {
                lo = std::min<double>(lo, image.pixel(x, y)[1]);
                hi = std::max<double>(hi, image.pixel(x, y)[1]);
            }
        return hi - lo;
    };
    EXPECT_LT(spread(out), spread(noisy) * 0.5);
    // The edge stays an edge.
    EXPECT_LT(out.pixel(8, 10)[1], 0.2f);
    EXPECT_GT(out.pixel(15, 10)[1], 0.6f);
    EXPECT_TRUE(allFinite(Renderer::reduceBitmapNoise(noisy, INFINITY, INFINITY)));
}
