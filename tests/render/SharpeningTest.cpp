/*
 * Pins how the sharpening settings act on an image: the amount switches the stage on, detail 25
 * gives plain luminance sharpening, lower detail limits halos, and masking holds back flat areas.
 * Most tests build settings with one helper and run them on a fixed textured step with another.
 * Expected pixels come from the imaging sharpen and morphology functions, so the factors 1.6 for
 * radius and 1.2 for intensity must agree with the stage.
 */
#include "render/Sharpening.h"

#include "imaging/Morphology.h"
#include "imaging/Sharpen.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

// A soft step with fine texture on both sides.
Image texturedEdge() {
    return makeImage(40, 24, [](int x, int y, int c) {
        if (c == 3) return 1.0f;
        const float base = x < 20 ? 0.15f : 0.55f;
        return base + 0.03f * std::sin(1.7f * x + 0.9f * y + c);
    });
}

// The defaults select plain sharpening without masking, so a test names only the settings it
// varies.
Detail sharpening(double amount, double radius = 1, double detail = 25, double masking = 0) {
    Detail d;
    d.sharpen = amount;
    d.sharpenRadius = radius;
    d.sharpenDetail = detail;
    d.sharpenMasking = masking;
    return d;
}

Image sharpen(const Detail& d, double scale = 1) { return Renderer::applySharpening(texturedEdge(), d, scale); }

} // namespace

TEST(Sharpening, NoAmountTurnsEverythingOff) {
    const Image image = texturedEdge();
    // Equal data pointers mean the input's own pixels come back, not an equal copy. Detail and
    // masking sit at extremes to show that they do nothing without an amount.
    EXPECT_EQ(Renderer::applySharpening(image, sharpening(0, 1, 0, 100), 1).data(), image.data());
    EXPECT_EQ(Renderer::applySharpening(image, sharpening(NAN, 1, 90, 100), 1).data(), image.data());
    EXPECT_EQ(Renderer::applySharpening(image, sharpening(-10), 1).data(), image.data());
}

TEST(Sharpening, MiddleDetailIsThePlainLuminanceSharpening) {
    // Radius 1 at scale 0.5 gives 1.6 x 0.5 = 0.8 pixels, and amount 60 gives 1.2 x 0.6 = 0.72.
    // Detail values within half a step of 25 must match this byte for byte.
    const Image plain = imaging::sharpenLuminance(texturedEdge(), 1.6 * 0.5, 1.2 * 0.6);
    for (const double detail : {24.5, 25.0, 25.5})
        EXPECT_TRUE(sameBytes(sharpen(sharpening(60, 1, detail), 0.5), plain)) << detail;
}

TEST(Sharpening, OutOfRangeValuesBehaveAsTheirLimits) {
    EXPECT_TRUE(sameBytes(sharpen(sharpening(60, 0.2)), sharpen(sharpening(60, 0.5))));
    EXPECT_TRUE(sameBytes(sharpen(sharpening(60, 5)), sharpen(sharpening(60, 3))));
    EXPECT_TRUE(sameBytes(sharpen(sharpening(60, 1, 150)), sharpen(sharpening(60, 1, 100))));
    // Shows that detail has an effect at all; without it the equalities around it could hold for a
    // setting that is ignored.
    EXPECT_FALSE(sameBytes(sharpen(sharpening(60, 1, 100)), sharpen(sharpening(60, 1, 25))));
    EXPECT_TRUE(sameBytes(sharpen(sharpening(60, 1, -30)), sharpen(sharpening(60, 1, 0))));
}

TEST(Sharpening, FullHaloLimitingKeepsPixelsWithinTheirNeighbourhood) {
    const Image pre = texturedEdge();
    const Image out = Renderer::applySharpening(pre, sharpening(100, 1, 0), 1);
    // The neighbourhood radius equals the sharpening radius at scale 1, so the bounds cover the
    // same reach.
    const Image lo = imaging::morphologyMinimum(pre, 1.6);
    const Image hi = imaging::morphologyMaximum(pre, 1.6);
    const Image unlimited = imaging::sharpenLuminance(pre, 1.6, 1.2);
    bool limited = false;
    for (int y = 0; y < pre.height(); ++y)
        for (int x = 0; x < pre.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = out.pixel(x, y)[c];
                EXPECT_GE(v, lo.pixel(x, y)[c]);
                EXPECT_LE(v, hi.pixel(x, y)[c]);
                limited = limited || v != unlimited.pixel(x, y)[c];
            }
    // At least one pixel must differ from the unlimited result, or the bounds above would prove
    // nothing about the limiter.
    EXPECT_TRUE(limited);
    // Partial limiting lies between the two.
    const Image half = Renderer::applySharpening(pre, sharpening(100, 1, 12.5), 1);
    // Column 19 is the last dark one before the step at 20. Detail 12.5 is half of 25, so the
    // result lies midway: 0.10 unlimited and 0.14 fully limited would give 0.12.
    const float u = unlimited.pixel(19, 5)[0], f = out.pixel(19, 5)[0], h = half.pixel(19, 5)[0];
    EXPECT_NEAR(h, u + 0.5f * (f - u), 1e-5);
}

TEST(Sharpening, MaskingKeepsFlatAreasUnsharpened) {
    const Image pre = makeImage(300, 8, [](int x, int y, int c) {
        if (c == 3) return 1.0f;
        const float base = x < 150 ? 0.1f : 0.6f;
        return base + 0.002f * std::sin(1.3f * x + 0.7f * y);  // faint texture, below the mask's threshold
    });
    const Image masked = Renderer::applySharpening(pre, sharpening(100, 1, 25, 100), 1);
    const Image unmasked = Renderer::applySharpening(pre, sharpening(100, 1, 25, 0), 1);
    // Column 40 is far from the step at 150, so full masking must leave it alone, alpha included.
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(masked.pixel(40, 4)[c], pre.pixel(40, 4)[c]);
    EXPECT_NE(unmasked.pixel(40, 4)[0], pre.pixel(40, 4)[0]);
    EXPECT_NEAR(masked.pixel(149, 4)[0], unmasked.pixel(149, 4)[0], 0.02);  // the edge is sharpened
    EXPECT_NE(masked.pixel(149, 4)[0], pre.pixel(149, 4)[0]);
}

TEST(Sharpening, RadiiFollowTheResolutionScale) {
    EXPECT_FALSE(sameBytes(sharpen(sharpening(60), 1), sharpen(sharpening(60), 0.25)));
    EXPECT_TRUE(sameBytes(sharpen(sharpening(60), NAN), sharpen(sharpening(60), 1)));
    // Infinite settings with a vanishing scale must still give finite pixels.
    EXPECT_TRUE(allFinite(sharpen(sharpening(INFINITY, INFINITY, INFINITY, INFINITY), 1e-300)));
}
