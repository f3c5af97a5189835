/*
 * Checks Renderer::applyVignette and Renderer::applyGrain on small synthetic images, mostly flat
 * grey ones, where output divided by input gives the multiplier an effect applied. The vignette
 * tests probe single pixels on either side of the expected radii. The grain tests gather
 * statistics over the whole frame, since single grain values are not predictable by hand. Where an
 * effect has nothing to do, the tests compare data pointers, which shows that the input came back
 * without a copy of its pixels.
 */
#include "render/VignetteGrain.h"

#include "EntryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

using entrytest::constantImage;
using entrytest::sameBytes;
using entrytest::withThreads;

// Brightness factor the vignette gave at pixel (x, y) of a flat grey input of value v.
double factorAt(const Image& out, int x, int y, float v = 0.5f) { return out.pixel(x, y)[1] / v; }

// Sets the vignette fields alone. Highlight protection keeps its default, and tests that need it
// set it afterwards.
Effects vignette(double amount, double midpoint = 50, double feather = 50, double roundness = 0) {
    Effects e;
    e.vignette = amount;
    e.vignetteMidpoint = midpoint;
    e.vignetteFeather = feather;
    e.vignetteRoundness = roundness;
    return e;
}

TEST(Vignette, ZeroAmountAndTinyFramesReturnTheImageItself) {
    const Image flat = constantImage(30, 20, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Renderer::applyVignette(flat, Effects{}).data(), flat.data());
    const Image dot = constantImage(1, 1, 0.5f, 0.5f, 0.5f);
    // The amount is at full strength here, so it is the 1 x 1 size that makes the vignette step
    // aside.
    EXPECT_EQ(Renderer::applyVignette(dot, vignette(-100)).data(), dot.data());
    // One pixel wide is still a frame: its long side decides.
    const Image line = constantImage(1, 40, 0.5f, 0.5f, 0.5f);
    EXPECT_LT(factorAt(Renderer::applyVignette(line, vignette(-100)), 0, 0), 1.0);
}

TEST(Vignette, FollowsTheFrameProportionsAtRoundnessZero) {
    // 300 x 200, midpoint 50: inner radii 0.28 x 300 x (1, 2/3) = 84 across and 56 down from the centre.
    const Image flat = constantImage(300, 200, 0.5f, 0.5f, 0.5f);
    const Image out = Renderer::applyVignette(flat, vignette(-100));
    // The probes bracket the radii: 82 and 88 around 84 across, 54 and 59 around 56 down. Inside,
    // the factor must be exactly 1.
    EXPECT_EQ(factorAt(out, 150 + 82, 100), 1.0);  // inside across
    EXPECT_LT(factorAt(out, 150 + 88, 100), 1.0);  // outside across
    EXPECT_EQ(factorAt(out, 150, 100 + 54), 1.0);  // inside down
    EXPECT_LT(factorAt(out, 150, 100 + 59), 1.0);  // outside down
    // Column 67 mirrors column 232 in a frame 300 wide (299 - 232 = 67), hence 83 to the left
    // against 82 to the right.
    EXPECT_EQ(factorAt(out, 150 - 83, 100), 1.0);  // symmetric
    EXPECT_LT(factorAt(out, 0, 0), factorAt(out, 0, 100));
}

TEST(Vignette, RoundnessHundredIsACircleSizedByTheLongSide) {
    const Image flat = constantImage(300, 200, 0.5f, 0.5f, 0.5f);
    const Image out = Renderer::applyVignette(flat, vignette(-100, 50, 50, 100));
    // At roundness 0 the radius down is only 56, so this pixel would be darkened. The circle keeps
    // the 84 of the long side in both directions.
    EXPECT_EQ(factorAt(out, 150, 100 + 80), 1.0);
    EXPECT_EQ(factorAt(out, 150 + 80, 100), 1.0);
}

TEST(Vignette, EdgesReachTwoStopsDarkerOrOneStopLighter) {
    // Feather 0: the ramp is 2 % of the long side wide, so the corners are fully outside it.
    const Image flat = constantImage(300, 200, 0.5f, 0.5f, 0.5f);
    // Two stops down is a factor of 2^-2 = 0.25; the amount of 50 below gives one stop up, 2^1 =
    // 2.
    EXPECT_NEAR(factorAt(Renderer::applyVignette(flat, vignette(-100, 50, 0)), 0, 0), 0.25, 1e-6);
    Effects light = vignette(50, 50, 0);
    light.vignetteHighlights = 100; // only holds back darkening
    const Image out = Renderer::applyVignette(flat, light);
    EXPECT_NEAR(factorAt(out, 0, 0), 2.0, 1e-6);
    EXPECT_EQ(factorAt(out, 150, 100), 1.0);
    // Alpha must not be multiplied along with the colours, or it would be 2 here.
    EXPECT_EQ(out.pixel(0, 0)[3], 1.0f);
}

TEST(Vignette, HighlightProtectionKeepsBrightPartsBright) {
    // Left half dark, right half bright (gamma-encoded luminance 0.95 > 0.9).
    const float bright = float(std::pow(0.95, 1 / 0.45454545));
    const Image scene = entrytest::makeImage(300, 200, [&](int x, int, int c) {
        return c == 3 ? 1.0f : x < 150 ? 0.05f : bright;
    });
    Effects e = vignette(-100, 50, 0);
    e.vignetteHighlights = 100;
    const Image out = Renderer::applyVignette(scene, e);
    EXPECT_NEAR(out.pixel(0, 0)[0], 0.05f * 0.25f, 1e-6);
    EXPECT_NEAR(out.pixel(299, 0)[0], bright, 1e-6);
    e.vignetteHighlights = 50;
    // Full darkening takes away 1 - 0.25 = 0.75 of the light; protection of 50 halves that loss,
    // which leaves a factor of 0.625.
    EXPECT_NEAR(Renderer::applyVignette(scene, e).pixel(299, 0)[0], bright * (1 - 0.5 * 0.75), 1e-5);
}

// Roughness 50 is the neutral point, with neither the blur of lower values nor the coarse layer of
// higher ones.
Effects grain(double amount, double size = 25, double roughness = 50) {
    Effects e;
    e.grain = amount;
    e.grainSize = size;
    e.grainRoughness = roughness;
    return e;
}

// The extremes start far outside the possible range, so the first pixel replaces both.
struct GrainStats {
    double mean = 0, minimum = 1e9, maximum = -1e9, neighbour = 0; // neighbour: correlation with the right pixel
};

// Statistics of the multiplier (out / in - 1) on a flat grey input.
GrainStats stats(const Image& out, float v = 0.5f) {
    // The input must be an opaque grey of value v. The channel and alpha checks in the loop
    // therefore run in each test that gathers statistics.
    GrainStats s;
    const int w = out.width(), h = out.height();
    std::vector<double> g(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = out.pixel(x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            EXPECT_EQ(p[3], 1.0f);
            // An output of 0.55 from an input of 0.5 gives 0.1, the grain value itself.
            const double d = p[0] / v - 1;
            g[std::size_t(y) * w + x] = d;
            s.mean += d;
            s.minimum = std::min(s.minimum, d);
            s.maximum = std::max(s.maximum, d);
        }
    s.mean /= double(g.size());
    double var = 0, cov = 0;
    // The last column has no right neighbour, so each row gives w - 1 pairs.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const double a = g[std::size_t(y) * w + x] - s.mean, b = g[std::size_t(y) * w + x + 1] - s.mean;
            var += a * a;
            cov += a * b;
        }
    // Both sums run over the same pairs, so their counts cancel and need no division. The grain
    // has to vary: a level field would give 0 / 0.
    s.neighbour = cov / var;
    return s;
}

TEST(Grain, ZeroGrainReturnsTheImageItself) {
    const Image flat = constantImage(20, 20, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Renderer::applyGrain(flat, Effects{}, 1).data(), flat.data());
}

TEST(Grain, IsMonochromeAndCentredWithTheStatedAmplitude) {
    const Image flat = constantImage(160, 120, 0.5f, 0.5f, 0.5f);
    const GrainStats s = stats(Renderer::applyGrain(flat, grain(50), 1.0));
    EXPECT_NEAR(s.mean, 0, 0.01);
    EXPECT_GE(s.minimum, -0.15 - 1e-6);
    EXPECT_LE(s.maximum, 0.15 + 1e-6);
    // The limits above would also pass for far too weak a grain; these two show that the amplitude
    // is nearly reached.
    EXPECT_GT(s.maximum, 0.12);
    EXPECT_LT(s.minimum, -0.12);
}

TEST(Grain, SizeFollowsTheResolutionScale) {
    // Size 25 magnifies the field 1.7 times at full size (neighbours share values) and not at all at
    // half size (neighbours independent).
    const Image flat = constantImage(160, 120, 0.5f, 0.5f, 0.5f);
    EXPECT_GT(stats(Renderer::applyGrain(flat, grain(50), 1.0)).neighbour, 0.3);
    // 1.7 x 0.5 = 0.85 is below 1, so nothing is magnified. With about 19000 pairs, independent
    // values correlate by roughly 0.007, well under the limit.
    EXPECT_LT(std::fabs(stats(Renderer::applyGrain(flat, grain(50), 0.5)).neighbour), 0.05);
}

TEST(Grain, RoughnessBlursBelowAHalfAndAddsACoarseLayerAbove) {
    const Image flat = constantImage(160, 120, 0.5f, 0.5f, 0.5f);
    // Size 0 rules out magnification, so a correlation between neighbours can come only from the
    // blur.
    const GrainStats sharp = stats(Renderer::applyGrain(flat, grain(50, 0, 50), 1.0));
    const GrainStats soft = stats(Renderer::applyGrain(flat, grain(50, 0, 0), 1.0)); // sigma 0.48
    EXPECT_LT(std::fabs(sharp.neighbour), 0.05);
    EXPECT_GT(soft.neighbour, 0.15);
    // Blurring averages each value with its neighbours, which pulls in the extremes.
    EXPECT_LT(soft.maximum, sharp.maximum - 0.01);
    const GrainStats rough = stats(Renderer::applyGrain(flat, grain(50, 25, 100), 1.0));
    EXPECT_GT(rough.maximum, 0.16); // fine +-0.15 plus coarse +-0.12
    EXPECT_LE(rough.maximum, 0.27 + 1e-6);
}

TEST(Grain, IsTheSameOnEveryRenderAndThreadCount) {
    const Image flat = constantImage(150, 70, 0.4f, 0.5f, 0.6f);
    // Roughness 20, 90 and the default 50 take the blurred, the layered and the plain path in
    // turn.
    for (const Effects& e : {grain(70, 60, 20), grain(70, 10, 90), grain(30)}) {
        const Image one = withThreads(1, [&] { return Renderer::applyGrain(flat, e, 0.8); });
        const Image many = withThreads(8, [&] { return Renderer::applyGrain(flat, e, 0.8); });
        EXPECT_TRUE(sameBytes(one, many));
        // This render uses the default thread count and compares one run with another.
        EXPECT_TRUE(sameBytes(one, Renderer::applyGrain(flat, e, 0.8)));
    }
}

TEST(Grain, AbsurdValuesStayFinite) {
    const Image flat = constantImage(30, 30, 0.5f, 0.5f, 0.5f);
    Effects e = grain(1e300, 1e300, -1e300);
    for (double scale : {0.0, -1.0, std::nan(""), 1e300}) {
        const Image out = Renderer::applyGrain(flat, e, scale);
        for (std::size_t i = 0; i < out.floatCount(); ++i) ASSERT_TRUE(std::isfinite(out.data()[i]));
    }
    // An amount that is not a number counts as no grain, so the input itself comes back.
    e.grain = std::nan("");
    EXPECT_EQ(Renderer::applyGrain(flat, e, 1).data(), flat.data());
}

} // namespace
} // namespace lumivale
