/*
 * Checks noise reduction on a grey image with faint noise and one strong step. The noise is the
 * same in all three colour channels, so it changes brightness while colour differences stay fixed.
 * Roughness before and after measures the smoothing, and pixels beside the step show that it
 * survives.
 */
#include "imaging/NoiseReduction.h"

#include "imaging/ColorSpace.h"
#include "imaging/NoiseField.h"
#include "ImagingFixtures.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {
// A flat grey with +-0.01 noise and a strong vertical edge at x = 16.
Image noisyEdge() {
    const Image noise = imaging::noiseField(Extent{0, 0, 32, 32}, 11);
    return makeImage(32, 32, [&](int x, int y, int c) {
        if (c == 3) return 1.0f;
        // Centring the 0 to 1 noise and scaling by 0.02 gives at most 0.01 either way.
        const float n = (noise.pixel(x, y)[0] - 0.5f) * 0.02f;
        return (x < 16 ? 0.2f : 0.8f) + n + 0.05f * c;
    });
}
// Sums the green differences between horizontal neighbours. It reads column x1 too, so x1 must
// stay below the image width.
double roughness(const Image& image, int x0, int x1) {
    double sum = 0;
    for (int y = 2; y < 30; ++y)
        for (int x = x0; x < x1; ++x) sum += std::fabs(image.pixel(x, y)[1] - image.pixel(x + 1, y)[1]);
    return sum;
}
} // namespace

TEST(NoiseReduction, SmoothsNoiseBelowTheLevelAndKeepsStrongEdges) {
    const Image in = noisyEdge();
    const Image out = imaging::noiseReduction(in, 0.06, 0.0);
    // Columns 2 to 12 are well left of the step at 16, so only noise is measured.
    EXPECT_LT(roughness(out, 2, 12), 0.5 * roughness(in, 2, 12));
    // The 0.6 step is far above the noise level: it stays a step.
    EXPECT_NEAR(out.pixel(14, 10)[1], in.pixel(14, 10)[1], 0.02);
    EXPECT_NEAR(out.pixel(17, 10)[1], in.pixel(17, 10)[1], 0.02);
    // Colour differences and alpha are kept.
    EXPECT_NEAR(out.pixel(5, 5)[2] - out.pixel(5, 5)[1], 0.05f, 1e-5);
    EXPECT_EQ(out.pixel(5, 5)[3], 1.0f);
}

TEST(NoiseReduction, NeutralAndUnusableSettingsReturnTheImage) {
    const Image in = noisyEdge();
    EXPECT_TRUE(sameBytes(imaging::noiseReduction(in, 0.0, 0.0), in));
    EXPECT_TRUE(sameBytes(imaging::noiseReduction(in, std::nan(""), std::numeric_limits<double>::infinity()), in));
    // With a zero noise level the last setting acts alone, and it has to widen the step between
    // columns 15 and 16.
    const Image sharper = imaging::noiseReduction(in, 0.0, 1.0);
    EXPECT_GT(std::fabs(sharper.pixel(16, 8)[1] - sharper.pixel(15, 8)[1]), std::fabs(in.pixel(16, 8)[1] - in.pixel(15, 8)[1]));
}
