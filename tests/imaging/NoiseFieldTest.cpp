/*
 * Checks that the noise depends on absolute position and seed alone, and that its statistics look
 * uniform. The first test compares extents and thread counts exactly; the second measures means
 * and correlations over 65536 pixels, with limits several standard errors wide.
 */
#include "imaging/NoiseField.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(NoiseField, IsAFixedFieldIndependentOfTheExtentAndThreads) {
    const Image whole = withThreads(1, [] { return imaging::noiseField(Extent{0, 0, 300, 200}, 3); });
    const Image again = withThreads(8, [] { return imaging::noiseField(Extent{0, 0, 300, 200}, 3); });
    EXPECT_TRUE(sameBytes(whole, again));
    const Image part = imaging::noiseField(Extent{17, 40, 5, 5}, 3);
    // Pixel (2, 3) of a tile starting at (17, 40) is position (19, 43) of the whole field, so
    // separately made tiles fit together.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(part.pixel(2, 3)[c], whole.pixel(19, 43)[c]);
    EXPECT_NE(imaging::noiseField(Extent{0, 0, 1, 1}, 4).data()[0], whole.data()[0]);
}

TEST(NoiseField, IsUniformAndUncorrelated) {
    const Image field = imaging::noiseField(Extent{-100, -100, 256, 256});
    // The same index in both images lies 517 pixels apart on each axis, so a field repeating at
    // that offset would correlate strongly.
    const Image shifted = imaging::noiseField(Extent{417, 417, 256, 256});
    double mean[4] = {}, crossChannel = 0, crossShift = 0;
    const double n = double(field.pixelCount());
    for (std::size_t i = 0; i < field.pixelCount(); ++i) {
        const float* p = field.data() + 4 * i;
        for (int c = 0; c < 4; ++c) {
            // Both bounds are strict: neither 0 nor 1 may occur.
            ASSERT_GT(p[c], 0.0f);
            ASSERT_LT(p[c], 1.0f);
            mean[c] += p[c] / n;
        }
        crossChannel += (p[0] - 0.5) * (p[1] - 0.5) / n;
        crossShift += (p[0] - 0.5) * (shifted.data()[4 * i] - 0.5) / n;
    }
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(mean[c], 0.5, 0.005);
    // Variance of a uniform value is 1/12; correlations stay far below it.
    EXPECT_LT(std::fabs(crossChannel), 0.002);
    EXPECT_LT(std::fabs(crossShift), 0.002);
}
