/*
 * Checks Renderer's denoising and half-size reduction on images built in code, so the clean values
 * are known and the results can be judged by number. The denoising tests go through one helper,
 * then either compare the spread and mean of flat regions before and after, or compare two results
 * byte for byte. Byte equality is used where two settings must act as one, where the input must
 * come back unchanged, and where the thread count must not matter. The half-size tests work out
 * each expected average straight from the source pixels.
 */
#include "render/NoiseReduction.h"

#include "SpatialTestImages.h"
#include "fixtures/NoisyScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

using namespace spatialtest;

// Inside this namespace the name hides the C library function nan, so the tests below pass a
// value, not a function.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Flat dark left half, flat brighter right half, step between columns 31 and 32.
Image stepScene() {
    // Each channel has its own level, 0.10, 0.12 and 0.14 on the left, so mixed-up channels would
    // show in the means. The step is 0.30 in all three.
    return opaqueImage(64, 48, [](int x, int, int c) { return x < 32 ? 0.10f + 0.02f * c : 0.40f + 0.02f * c; });
}

// Puts the amount first and gives the rest defaults, so a test names only what it changes.
// Renderer::denoise itself takes clumps before the amount; keep the two orders apart when editing
// calls.
Image denoised(const Image& image, double amount, bool clumps = false, double scale = 1, double detail = 50,
               double color = 50, double gain = 1) {
    return Renderer::denoise(image, clumps, amount, scale, detail, color, gain);
}

TEST(NoiseReduction, ReducesNoiseOfKnownSigmaAndKeepsAStepEdge) {
    const Image clean = stepScene();
    const Image noisy = fixtures::withGaussianNoise(clean, 0.02, 7);
    const Image out = denoised(noisy, 50);
    ASSERT_EQ(out.extent(), noisy.extent());
    for (int c = 0; c < 3; ++c) {
        // Flat areas, away from the edge and the border.
        const double before = channelStats(noisy, c, 4, 4, 26, 44).deviation;
        const double after = channelStats(out, c, 4, 4, 26, 44).deviation;
        // Confirms the noise that was added before judging its removal. With a spread of 0.02, the
        // limit on the next line is about 0.0067.
        EXPECT_NEAR(before, 0.02, 0.004);
        EXPECT_LT(after, before / 3) << "channel " << c;
        EXPECT_LT(channelStats(out, c, 38, 4, 60, 44).deviation, channelStats(noisy, c, 38, 4, 60, 44).deviation / 3);
        // The step survives at full height: the columns either side still differ by the clean step.
        const double left = channelStats(out, c, 30, 4, 31, 44).mean;
        const double right = channelStats(out, c, 33, 4, 34, 44).mean;
        EXPECT_NEAR(right - left, 0.30, 0.03) << "channel " << c;
        // And the levels stay where they were.
        EXPECT_NEAR(channelStats(out, c, 4, 4, 26, 44).mean, 0.10 + 0.02 * c, 0.01);
    }
    // Alpha must stay exactly 1, with no tolerance, although the colour channels were changed.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) ASSERT_EQ(out.pixel(x, y)[3], 1.0f);
}

TEST(NoiseReduction, NeutralSettingsReturnTheInputUntouched) {
    const Image noisy = fixtures::withGaussianNoise(stepScene(), 0.02, 3);
    const Image tiny = fixtures::withGaussianNoise(constantImage(8, 8, 0.3f, 0.3f, 0.3f), 0.05, 3);
    const Image narrow = fixtures::withGaussianNoise(constantImage(8, 40, 0.3f, 0.3f, 0.3f), 0.05, 3);
    struct Case {
        const char* name;
        const Image* image;
        double amount;
        bool clumps;
        double scale;
    } cases[] = {
        {"amount 0", &noisy, 0, false, 1},
        {"negative amount", &noisy, -20, true, 1},
        {"amount not a number", &noisy, nan, false, 1},
        {"8 x 8 image at full strength", &tiny, 100, true, 1},
        {"8 pixels wide", &narrow, 100, false, 1},
        {"strength under the floor: 10 at scale 0.05", &noisy, 10, false, 0.05},
    };
    for (const Case& c : cases) {
        const Image out = denoised(*c.image, c.amount, c.clumps, c.scale);
        EXPECT_TRUE(sameBytes(out, *c.image)) << c.name;
        // Equal bytes could still be a fresh copy. Equal data pointers, while both images are
        // alive, mean that the result shares the input's pixel storage, so a neutral setting costs
        // no allocation.
        EXPECT_EQ(out.data(), c.image->data()) << c.name << ": no copy either";
    }
    // With clumps the same small-scale render is cleaned, at the clumps' lower bound of the scale.
    EXPECT_FALSE(sameBytes(denoised(noisy, 10, true, 0.05), noisy));
}

TEST(NoiseReduction, OutOfRangeSlidersBehaveAsTheirLimits) {
    const Image noisy = fixtures::withGaussianNoise(stepScene(), 0.02, 5);
    // Each pair of calls differs in one argument, set past its limit on one side and at the limit
    // on the other. Together they fix the ranges: amount up to 100, scale up to 1, gain 1 to 16,
    // detail 0 to 100.
    EXPECT_TRUE(sameBytes(denoised(noisy, 150), denoised(noisy, 100)));
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 2), denoised(noisy, 40, false, 1)));
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 0.8, 50, 50, 0.5), denoised(noisy, 40, false, 0.8, 50, 50, 1)));
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 1, 50, 50, 100), denoised(noisy, 40, false, 1, 50, 50, 16)));
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 1, 250), denoised(noisy, 40, false, 1, 100)));
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 1, -3), denoised(noisy, 40, false, 1, 0)));
    // Colour 0 and colour 2 (a share under 0.05) both skip the colour pass; 100 does not equal 50.
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 1, 50, 0), denoised(noisy, 40, false, 1, 50, 2)));
    // Guards the line above: if the colour slider did nothing at all, the comparison of 0 with 2
    // would pass as well.
    EXPECT_FALSE(sameBytes(denoised(noisy, 40, false, 1, 50, 100), denoised(noisy, 40, false, 1, 50, 50)));
    // Values that are not numbers act as no detail, no colour pass, gain 1 and full scale.
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, 1, nan, nan, nan), denoised(noisy, 40, false, 1, 0, 0, 1)));
    EXPECT_TRUE(sameBytes(denoised(noisy, 40, false, nan), denoised(noisy, 40, false, 1)));
    // Infinities act as the ends of each range.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(sameBytes(denoised(noisy, inf, false, inf, inf, inf, inf), denoised(noisy, 100, false, 1, 100, 100, 16)));
}

TEST(NoiseReduction, ColourPassCleansColourNoiseTheLumaPassLeaves) {
    // Colour noise only: red and blue move against green, luma stays flat.
    Image noisy = constantImage(48, 48, 0.3f, 0.3f, 0.3f);
    // Noise around zero, used as signed offsets. One sample n moves the three channels of a pixel
    // together: n = 0.03 turns 0.3, 0.3, 0.3 into 0.33, 0.27, 0.33.
    const Image field = fixtures::withGaussianNoise(constantImage(48, 48, 0, 0, 0), 0.03, 11);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const float n = field.pixel(x, y)[0];
            float* p = noisy.mutablePixel(x, y);
            p[0] += n, p[1] -= n, p[2] += n;
        }
    const double before = channelStats(noisy, 0, 4, 4, 44, 44).deviation;
    // The control run: same amount and detail, but the colour pass off. Comparing against it
    // credits the gain to the colour pass and not to the rest of the denoising.
    const double without = channelStats(denoised(noisy, 30, false, 1, 50, 0), 0, 4, 4, 44, 44).deviation;
    const double with = channelStats(denoised(noisy, 30, false, 1, 50, 100), 0, 4, 4, 44, 44).deviation;
    EXPECT_LT(with, before / 3);
    EXPECT_LT(with, without / 2);
}

TEST(NoiseReduction, IsolatedDotsGoOnlyWithClumps) {
    Image image = constantImage(40, 40, 0.05f, 0.05f, 0.05f);
    float* dot = image.mutablePixel(20, 20);
    dot[0] = dot[1] = dot[2] = 0.6f;
    const float kept = denoised(image, 60, false).pixel(20, 20)[1];
    const float removed = denoised(image, 60, true).pixel(20, 20)[1];
    // From 0.6 on a ground of 0.05, a dot above 0.3 has kept about half its height or more. With
    // clumps it must end within 0.005 of the ground.
    EXPECT_GT(kept, 0.3f);
    EXPECT_NEAR(removed, 0.05f, 0.005f);
}

TEST(NoiseReduction, ClumpsPyramidTakesOutCoarseGrain) {
    // Blotches 4 pixels across: too coarse for a 7 x 7 window at full size, not for the lower levels.
    const Image blotches = fixtures::withGaussianNoise(constantImage(64, 64, 0, 0, 0), 0.03, 13);
    Image image = constantImage(256, 256, 0.25f, 0.25f, 0.25f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Integer division spreads each of the 64 x 64 samples over a 4 x 4 block, filling 256
            // x 256. Pixels (8, 0) to (11, 3) all take sample (2, 0). Adding it equally to the
            // three channels keeps the grain grey.
            const float n = blotches.pixel(x / 4, y / 4)[0];
            float* p = image.mutablePixel(x, y);
            p[0] += n, p[1] += n, p[2] += n;
        }
    const double before = channelStats(image, 1, 16, 16, 240, 240).deviation;
    const double plain = channelStats(denoised(image, 60, false), 1, 16, 16, 240, 240).deviation;
    const double pyramid = channelStats(denoised(image, 60, true), 1, 16, 16, 240, 240).deviation;
    // Two limits are needed: the first shows that clumps beat the plain pass, the second that they
    // remove a real share of the grain, from 0.03 to below 0.018.
    EXPECT_LT(pyramid, plain * 0.8);
    EXPECT_LT(pyramid, before * 0.6);
}

TEST(NoiseReduction, ClipsBeforeTheGammaAndDividesTheGainBack) {
    // 200 after a gain of 4 is clipped to 64: 16 in linear light after the gain is divided back out.
    Image image = constantImage(24, 24, 50.0f, 0.01f, -1.0f);
    // One bad value in one channel must not spread: a NaN that entered a weighted average would
    // make its neighbours NaN too, which the check of the whole output would catch.
    image.mutablePixel(3, 3)[1] = std::numeric_limits<float>::quiet_NaN();
    image.mutablePixel(5, 5)[2] = std::numeric_limits<float>::infinity();
    const Image out = denoised(image, 50, false, 1, 50, 50, 4);
    ASSERT_TRUE(allFinite(out));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            EXPECT_GE(out.pixel(x, y)[2], 0.0f);
            // Away from the two odd pixels (window and patch reach 7 pixels) red is untouched by them.
            if (x >= 14 && y >= 14) {
                // The infinite pixel lies at 5, so a reach of 7 ends at 12 and the region from 14
                // on is clear of it.
                EXPECT_NEAR(out.pixel(x, y)[0], 16.0f, 16.0f * 1e-4);
            }
        }
    EXPECT_NEAR(out.pixel(12, 12)[1], 0.01f, 0.002f);
}

TEST(NoiseReduction, KeepsTheExtentAndIsTheSameWithAnyThreadCount) {
    Image noisy = fixtures::withGaussianNoise(fixtures::noiseFreeScene(300, 260), 0.03, 17);
    // An origin away from zero shows that the result keeps its place as well as its size. Clumps,
    // colour and gain are all in use, so the thread comparison covers those paths together.
    noisy.setOrigin(-7, 12);
    const Image one = withThreads(1, [&] { return denoised(noisy, 70, true, 1, 30, 80, 2); });
    const Image many = withThreads(8, [&] { return denoised(noisy, 70, true, 1, 30, 80, 2); });
    EXPECT_EQ(one.extent(), noisy.extent());
    EXPECT_TRUE(sameBytes(one, many));
}

// ---- Half-size reduction ------------------------------------------------------------------------------

TEST(DownsampleHalf, OddSizesAverageBlocksCountedFromTheBottomLeft) {
    const Image image = asymmetricImage(5, 3);
    Image placed = image;
    // Only the copy is moved, so the expected values can still be read from the unmoved image. The
    // result must start at 0, 0 whatever the origin of its input.
    placed.setOrigin(10, 20);
    const Image half = Renderer::downsampleHalf(placed);
    ASSERT_EQ(half.extent(), (Extent{0, 0, 2, 1}));
    // The bottom two rows (1 and 2 from the top) pair up; the top row and the last column drop out.
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c) {
            const double mean = (double(image.pixel(2 * i, 1)[c]) + image.pixel(2 * i + 1, 1)[c] +
                                 image.pixel(2 * i, 2)[c] + image.pixel(2 * i + 1, 2)[c]) / 4;
            EXPECT_NEAR(half.pixel(i, 0)[c], mean, 1e-6) << i << " " << c;
        }
}

TEST(DownsampleHalf, EvenAndOddSizesTable) {
    struct Case {
        int w, h, ow, oh;
    } cases[] = {{4, 4, 2, 2}, {7, 5, 3, 2}, {2, 9, 1, 4}, {6, 2, 3, 1}};
    for (const Case& c : cases) {
        const Image image = asymmetricImage(c.w, c.h);
        const Image half = Renderer::downsampleHalf(image);
        ASSERT_EQ(half.extent(), (Extent{0, 0, c.ow, c.oh})) << c.w << "x" << c.h;
        // An odd height drops one row at the top. For 7 x 5 the skip is 1, so rows 1 and 2 make
        // the first output row and rows 3 and 4 the second; the last column is left out.
        const int skip = c.h % 2;
        for (int j = 0; j < c.oh; ++j)
            for (int i = 0; i < c.ow; ++i)
                for (int ch = 0; ch < 4; ++ch) {
                    const int y = skip + 2 * j;
                    const double mean = (double(image.pixel(2 * i, y)[ch]) + image.pixel(2 * i + 1, y)[ch] +
                                         image.pixel(2 * i, y + 1)[ch] + image.pixel(2 * i + 1, y + 1)[ch]) / 4;
                    EXPECT_NEAR(half.pixel(i, j)[ch], mean, 1e-6);
                }
    }
}

TEST(DownsampleHalf, TooSmallToHalveIsScaledInstead) {
    // Whole-number halving of a side of 1 would give 0, so these sizes must still produce a
    // picture, and 1 x 6 must come out 3 high. Only an empty input gives an empty result.
    const Image one = constantImage(1, 1, 0.2f, 0.4f, 0.6f);
    const Image out = Renderer::downsampleHalf(one);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_LE(out.width(), 1);
    EXPECT_NEAR(out.pixel(0, 0)[1], 0.4f, 1e-5);
    const Image column = Renderer::downsampleHalf(constantImage(1, 6, 0.5f, 0.5f, 0.5f));
    ASSERT_FALSE(column.isEmpty());
    EXPECT_EQ(column.height(), 3);
    EXPECT_TRUE(Renderer::downsampleHalf(Image()).isEmpty());
}

} // namespace
} // namespace lumivale
