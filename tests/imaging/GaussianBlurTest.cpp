/*
 * Checks the Gaussian blur against a slow reference and against properties that need no reference.
 * The reference is a separable convolution in double that repeats edge pixels, run over a test
 * image with steps, a spike and negatives. The other tests cover constants, total energy,
 * orientation, origin, unusable sigmas, thread counts and non-finite pixels. Sigmas run from far
 * below one pixel to far beyond the image size, so both ends need to keep working.
 */
#include "imaging/GaussianBlur.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Direct convolution in double with a wide sampled kernel over the edge-repeated image.
Image referenceBlur(const Image& in, double sigma) {
    // Six sigmas on each side leave a negligible tail. Sigma 0.3 gives radius 2 and 5 weights;
    // sigma 60 gives radius 360, wider than the test image, which works because the sample
    // positions are clamped.
    const int radius = int(std::ceil(6 * sigma));
    std::vector<double> w(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += w[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
    // Dividing by the sum makes the weights add up to 1, so the cut-off tail does not darken the
    // result.
    for (double& v : w) v /= sum;
    const int W = in.width(), H = in.height(), C = in.channels();
    // The horizontal pass stays in double, so rounding to float happens just once, at the end of
    // the vertical pass.
    std::vector<double> across(std::size_t(W) * H * C);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) {
                double acc = 0;
                for (int k = -radius; k <= radius; ++k) acc += w[k + radius] * in.pixel(std::clamp(x + k, 0, W - 1), y)[c];
                across[(std::size_t(y) * W + x) * C + c] = acc;
            }
    Image out(in.extent(), C);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) {
                double acc = 0;
                // The vertical pass reads the finished horizontal one, so it cannot be merged into
                // the first loop: it needs rows below y as well.
                for (int k = -radius; k <= radius; ++k)
                    acc += w[k + radius] * across[(std::size_t(std::clamp(y + k, 0, H - 1)) * W + x) * C + c];
                out.mutablePixel(x, y)[c] = float(acc);
            }
    return out;
}

Image edgesAndPatches(int w, int h, int channels = 4) {
    return makeImage(
        w, h,
        [](int x, int y, int c) {
            float v = (x > 20 ? 1.0f : 0.0f) + (y % 17 < 5 ? 0.5f : 0.0f) + 0.2f * c;
            if (x == 7 && y == 9) v += 3.0f;  // a spike over range
            return v - (y > 40 ? 0.3f : 0.0f);  // and some negatives
        },
        channels);
}

} // namespace

class GaussianBlurMatchesReference : public ::testing::TestWithParam<double> {};

TEST_P(GaussianBlurMatchesReference, WithinAHundredthOfAPercentOfTheRange) {
    const double sigma = GetParam();
    const Image in = edgesAndPatches(61, 53);
    const Image got = imaging::gaussianBlur(in, sigma);
    const Image want = referenceBlur(in, sigma);
    // Extents are compared first because the pixel difference only makes sense for images of the
    // same size.
    ASSERT_EQ(got.extent(), in.extent());
    // The input spans about -0.3 .. 4.4.
    EXPECT_LT(maxAbsDiff(got, want), sigma < 4 ? 1e-4 : 5e-4) << "sigma " << sigma;
}

// 3.9 and 4.0 sit on either side of the point where the allowed error changes from 1e-4 to 5e-4.
INSTANTIATE_TEST_SUITE_P(SmallAndLargeSigma, GaussianBlurMatchesReference,
                         ::testing::Values(0.3, 0.8, 2.0, 3.9, 4.0, 7.5, 20.0, 60.0));

TEST(GaussianBlur, KeepsAConstantImageConstantUpToTheEdges) {
    // With repeated edges a constant stays constant at any sigma, even 400 on a 37 x 23 image.
    // Weights that do not sum to 1, or a border faded towards zero, would show here.
    for (double sigma : {1.0, 2.5, 6.0, 50.0, 400.0}) {
        const Image in = constantImage(37, 23, 0.25f, 2.0f, -0.5f, 1.0f);
        const Image out = imaging::gaussianBlur(in, sigma);
        EXPECT_LT(maxAbsDiff(out, in), 2e-5) << "sigma " << sigma;
    }
}

TEST(GaussianBlur, PreservesTheTotalOfAnInteriorBlob) {
    Image in(64, 64, 1);
    // An 8 x 8 block of ones totals 64. It lies 28 pixels from each border, 5.6 sigmas at sigma 5,
    // so almost nothing reaches the edges, where repetition would alter the total.
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x) in.mutablePixel(x, y)[0] = 1.0f;
    for (double sigma : {1.5, 5.0}) {
        const Image out = imaging::gaussianBlur(in, sigma);
        double total = 0;
        for (std::size_t i = 0; i < out.floatCount(); ++i) total += out.data()[i];
        EXPECT_NEAR(total, 64.0, 0.01) << "sigma " << sigma;
        EXPECT_LT(out.pixel(31, 31)[0], 1.0f);
        // Column 40 is five pixels past the block's last column, 35, so a positive value there
        // proves that light has spread.
        EXPECT_GT(out.pixel(40, 31)[0], 0.0f);
    }
}

TEST(GaussianBlur, KeepsRowOrderAndChannels) {
    // Bright top rows only: after the blur the top must stay brighter than the bottom, per channel.
    const Image in = makeImage(20, 30, [](int, int y, int c) { return y < 5 ? 1.0f + c : 0.0f; });
    for (double sigma : {1.0, 8.0}) {
        const Image out = imaging::gaussianBlur(in, sigma);
        for (int c = 0; c < 4; ++c) EXPECT_GT(out.pixel(10, 0)[c], out.pixel(10, 29)[c] + 0.5f);
        // Channel 3 started at 4 and channel 0 at 1, so a reversed channel order would fail.
        EXPECT_GT(out.pixel(10, 0)[3], out.pixel(10, 0)[0]);
    }
}

TEST(GaussianBlur, KeepsTheOriginAndWorksOnPlanes) {
    Image in = asymmetricImage(15, 9, 1);
    in.setOrigin(-4, 11);
    const Image out = imaging::gaussianBlur(in, 5.0);
    EXPECT_EQ(out.extent(), in.extent());
    EXPECT_EQ(out.channels(), 1);
}

TEST(GaussianBlur, ReturnsTheImageForNeutralOrUnusableSigma) {
    const Image in = asymmetricImage(9, 7);
    // Sigma 0.01 counts as neutral: a neighbour would weigh exp(-5000), which is zero even in
    // double. The result must match byte for byte, not just closely.
    for (double sigma : {0.0, -3.0, 0.01, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(sameBytes(imaging::gaussianBlur(in, sigma), in)) << sigma;
}

TEST(GaussianBlur, SurvivesAbsurdSigmaAndTinyImages) {
    const Image in = asymmetricImage(5, 3);
    for (double sigma : {1e300, std::numeric_limits<double>::infinity(), 1e6}) {
        const Image out = imaging::gaussianBlur(in, sigma);
        ASSERT_EQ(out.extent(), in.extent());
        for (std::size_t i = 0; i < out.floatCount(); ++i) EXPECT_TRUE(std::isfinite(out.data()[i]));
    }
    const Image one = constantImage(1, 1, 0.5f, 0.5f, 0.5f);
    // Each sample of a one-pixel image clamps to that pixel, so the blur has to give it back.
    EXPECT_LT(maxAbsDiff(imaging::gaussianBlur(one, 30.0), one), 1e-6);
    EXPECT_TRUE(imaging::gaussianBlur(Image(), 3.0).isEmpty());
}

TEST(GaussianBlur, GivesTheSameBytesForAnyThreadCount) {
    const Image in = asymmetricImage(301, 77);
    for (double sigma : {1.7, 25.0}) {
        const Image one = withThreads(1, [&] { return imaging::gaussianBlur(in, sigma); });
        const Image many = withThreads(8, [&] { return imaging::gaussianBlur(in, sigma); });
        EXPECT_TRUE(sameBytes(one, many)) << sigma;
    }
}

TEST(GaussianBlur, KeepsABrokenPixelFromSpreadingEverywhere) {
    Image in = constantImage(40, 30, 0.5f, 0.5f, 0.5f);
    in.mutablePixel(3, 3)[0] = std::numeric_limits<float>::quiet_NaN();
    in.mutablePixel(30, 20)[1] = std::numeric_limits<float>::infinity();
    for (double sigma : {1.0, 10.0}) {
        const Image out = imaging::gaussianBlur(in, sigma);
        for (std::size_t i = 0; i < out.floatCount(); ++i) ASSERT_TRUE(std::isfinite(out.data()[i])) << sigma;
        // Red holds only the NaN at (3, 3), 32 columns away, so this pixel has to stay near 0.5
        // even at sigma 10.
        EXPECT_NEAR(out.pixel(35, 5)[0], 0.5f, 0.02f) << sigma;
    }
}
