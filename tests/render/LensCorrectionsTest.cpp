#include "render/LensCorrections.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

Detail everything() {
    Detail d;
    d.lensVignette = 50;
    d.distortion = 40;
    d.defringePurple = 30;
    d.defringeGreen = 30;
    d.fringe = 50;
    return d;
}

Detail vignette(double amount, double midpoint) {
    Detail d;
    d.lensVignette = amount;
    d.lensVignetteMidpoint = midpoint;
    return d;
}

// Distance of a pixel centre from the image centre, in half-diagonals.
double radiusAt(int x, int y, int w, int h) {
    return std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / (std::hypot(w, h) / 2);
}

} // namespace

TEST(LensCorrections, NeutralOrTooSmallImagesComeBackUnchanged) {
    const Image image = colourfulImage(9, 7);
    EXPECT_EQ(Renderer::applyLensCorrections(image, Detail{}).data(), image.data());
    EXPECT_TRUE(Renderer::lensCorrectionsAreNeutral(Detail{}));
    const Image thin = colourfulImage(1, 7);
    EXPECT_EQ(Renderer::applyLensCorrections(thin, everything()).data(), thin.data());
    const Image flat = colourfulImage(9, 1);
    EXPECT_EQ(Renderer::applyLensCorrections(flat, everything()).data(), flat.data());
    Detail negative;
    negative.defringePurple = -20;  // negative defringe does nothing
    negative.lensCorrection = false;  // a decoder option, not read here
    EXPECT_TRUE(Renderer::lensCorrectionsAreNeutral(negative));
    EXPECT_EQ(Renderer::applyLensCorrections(image, negative).data(), image.data());
}

TEST(LensCorrections, VignetteGainGrowsWithTheSquareOfTheRadius) {
    const int w = 21, h = 13;
    const Image image = constantImage(w, h, 0.2f, 0.3f, 0.4f);
    const Image out = Renderer::applyLensCorrections(image, vignette(100, 0));
    for (const auto& [x, y] : {std::pair{10, 6}, {0, 0}, {20, 12}, {15, 3}, {3, 9}}) {
        const double r = radiusAt(x, y, w, h);
        EXPECT_NEAR(out.pixel(x, y)[1], 0.3 * (1 + 1.5 * r * r), 1e-5) << x << "," << y;
        EXPECT_FLOAT_EQ(out.pixel(x, y)[3], 1.0f);
    }
    const Image darker = Renderer::applyLensCorrections(image, vignette(-100, 0));
    const double r = radiusAt(0, 0, w, h);
    EXPECT_NEAR(darker.pixel(0, 0)[1], 0.3 / (1 + 1.5 * r * r), 1e-5);
    EXPECT_TRUE(sameBytes(Renderer::applyLensCorrections(image, vignette(-250, 0)), darker));
}

TEST(LensCorrections, VignetteMidpointMovesTheStartOfTheRamp) {
    const int w = 41, h = 41;
    const Image image = constantImage(w, h, 0.5f, 0.5f, 0.5f);
    const Image out = Renderer::applyLensCorrections(image, vignette(100, 100));
    // Only the outer tenth of the half-diagonal changes.
    EXPECT_FLOAT_EQ(out.pixel(20, 0)[0], 0.5f);        // r about 0.69
    EXPECT_FLOAT_EQ(out.pixel(35, 35)[0], 0.5f);       // r about 0.76
    EXPECT_GT(out.pixel(0, 0)[0], 0.5f);               // r about 0.97
    const Image mid = Renderer::applyLensCorrections(image, vignette(100, 50));  // start 0.45
    EXPECT_FLOAT_EQ(mid.pixel(25, 25)[0], 0.5f);
    EXPECT_GT(mid.pixel(20, 0)[0], 0.5f);
}

TEST(LensCorrections, DistortionBulgesForPositiveAndPinchesForNegative) {
    // Values grow with the distance from the centre: a bulge reads from nearer the centre (smaller values).
    const int w = 33, h = 33;
    const Image radial = makeImage(w, h, [&](int x, int y, int c) {
        return c == 3 ? 1.0f : float(radiusAt(x, y, w, h));
    });
    Detail bulge;
    bulge.distortion = 100;
    Detail pinch;
    pinch.distortion = -100;
    const Image b = Renderer::applyLensCorrections(radial, bulge);
    const Image p = Renderer::applyLensCorrections(radial, pinch);
    EXPECT_LT(b.pixel(24, 16)[0], radial.pixel(24, 16)[0] - 0.01f);
    EXPECT_GT(p.pixel(24, 16)[0], radial.pixel(24, 16)[0] + 0.01f);
    EXPECT_FLOAT_EQ(b.pixel(16, 16)[0], radial.pixel(16, 16)[0]);  // the centre stays
    Detail beyond;
    beyond.distortion = -250;
    EXPECT_TRUE(sameBytes(Renderer::applyLensCorrections(radial, beyond), p));
}

TEST(LensCorrections, LateralFringeScalesRedAndBlueAboutTheCentre) {
    const int w = 401, h = 3;
    const Image ramp = makeImage(w, h, [](int x, int, int c) { return c == 3 ? 0.5f : float(x) / 400 * (c + 1); });
    Detail d;
    d.fringe = 100;
    const Image out = Renderer::applyLensCorrections(ramp, d);
    const double cx = w / 2.0;
    for (const int x : {50, 150, 300}) {
        const double px = x + 0.5;
        // Red reads at cx + (x - cx) / 1.004, blue at cx + (x - cx) / 0.996 (pixel centres at i + 0.5).
        const double redAt = cx + (px - cx) / 1.004 - 0.5, blueAt = cx + (px - cx) / 0.996 - 0.5;
        EXPECT_NEAR(out.pixel(x, 1)[0], redAt / 400, 1e-5) << x;
        EXPECT_FLOAT_EQ(out.pixel(x, 1)[1], ramp.pixel(x, 1)[1]);
        EXPECT_NEAR(out.pixel(x, 1)[2], 3 * blueAt / 400, 1e-5) << x;
        EXPECT_FLOAT_EQ(out.pixel(x, 1)[3], 1.0f);  // opaque
    }
    Detail beyond;
    beyond.fringe = 300;
    EXPECT_TRUE(sameBytes(Renderer::applyLensCorrections(ramp, beyond), out));
}

TEST(LensCorrections, DefringeCubeIsKeptUntilTheSlidersChange) {
    const QByteArray first = Renderer::defringeCubeData(20, 30);
    EXPECT_EQ(first.size(), 131072 * 4);
    EXPECT_EQ(Renderer::defringeCubeData(20, 30).constData(), first.constData());
    const QByteArray changed = Renderer::defringeCubeData(20, 31);
    EXPECT_NE(changed.constData(), first.constData());
    EXPECT_NE(changed, first);
    // Cell (31, 0, 31) is purple (hue 300): pulled 20 % x (1 - 15/55) towards its luminance.
    const float* cells = reinterpret_cast<const float*>(changed.constData());
    const std::size_t cell = (std::size_t(31) * 32 * 32 + 0 * 32 + 31) * 4;
    const double k = 0.2 * (1 - 15.0 / 55), y = 0.2126 + 0.0722;
    EXPECT_NEAR(cells[cell], 1 + (y - 1) * k, 1e-6);
    EXPECT_NEAR(cells[cell + 1], y * k, 1e-6);
    EXPECT_FLOAT_EQ(cells[cell + 3], 1.0f);
    // A grey cell is left alone.
    const std::size_t grey = (std::size_t(10) * 32 * 32 + 10 * 32 + 10) * 4;
    EXPECT_FLOAT_EQ(cells[grey], 10 / 31.0f);
}

TEST(LensCorrections, DefringeTouchesEdgesOnly) {
    // A purple area meets a dark one along a vertical edge; far from the edge the purple stays.
    const float purple[4] = {0.5f, 0.1f, 0.7f, 1};
    // The edge mask's blurs scale with the image, so it needs a few hundred pixels to see an edge.
    const Image image = makeImage(400, 3, [&](int x, int, int c) { return x < 250 ? purple[c] : (c == 3 ? 1.0f : 0.01f); });
    Detail d;
    d.defringePurple = 100;
    const Image out = Renderer::applyLensCorrections(image, d);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.pixel(50, 1)[c], image.pixel(50, 1)[c]);
    const float* edge = out.pixel(249, 1);
    const float before = purple[2] - purple[1], after = edge[2] - edge[1];
    EXPECT_LT(after, before * 0.8f);  // the fringe colour is pulled towards grey
}

TEST(LensCorrections, BadValuesStayFinite) {
    Detail d;
    d.lensVignette = INFINITY;
    d.lensVignetteMidpoint = NAN;
    d.distortion = 1e300;
    d.defringePurple = INFINITY;
    d.defringeGreen = NAN;
    d.fringe = -INFINITY;
    const Image out = Renderer::applyLensCorrections(colourfulImage(16, 12), d);
    EXPECT_EQ(out.extent(), (Extent{0, 0, 16, 12}));
    EXPECT_TRUE(allFinite(out));
    Detail nan;
    nan.lensVignette = NAN;
    nan.distortion = NAN;
    nan.fringe = NAN;
    EXPECT_TRUE(Renderer::lensCorrectionsAreNeutral(nan));
}
