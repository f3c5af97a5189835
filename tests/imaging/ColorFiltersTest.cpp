/*
 * Checks the per-pixel colour operators on tiny images whose results can be worked out by hand.
 * Some go through an intermediate that is tested directly, such as the gain, the hue and white
 * point matrices or the Lab conversion, and others only through the image they return. Inputs
 * often lie outside 0 to 1 or carry an alpha below 1, because colours must keep their extended
 * range and alpha must pass through most colour changes untouched.
 */
#include "imaging/ColorFilters.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace lumivale;
using namespace lumivale::testing;

TEST(ColorFilters, ExposureMultipliesColourByPowersOfTwo) {
    const Image in = constantImage(2, 2, 0.25f, -1.0f, 3.0f, 0.5f);
    // One stop doubles colour: 0.25 becomes 0.5 and -1 becomes -2, without clamping, while alpha
    // stays 0.5.
    const Image out = imaging::exposureAdjust(in, 1.0);
    EXPECT_FLOAT_EQ(out.pixel(1, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(out.pixel(1, 1)[1], -2.0f);
    EXPECT_FLOAT_EQ(out.pixel(1, 1)[3], 0.5f);
    // NaN falls back to a gain of 1, which changes nothing, and a huge exposure must still give a
    // finite gain.
    EXPECT_FLOAT_EQ(imaging::exposureGain(std::numeric_limits<double>::quiet_NaN()), 1.0f);
    EXPECT_TRUE(std::isfinite(imaging::exposureGain(1e9)));
}

TEST(ColorFilters, ColorMatrixIsDotProductsPlusBias) {
    ColorMatrix m;
    // Only the red and alpha rows and the bias are set; green still comes out as 2 because its row
    // starts as the identity. Red is 0.01 * 50 = 0.5, and alpha is 0 plus its bias of 1.
    m.r = {0.01f, 0, 0, 0};
    m.a = {0, 0, 0, 0};
    m.bias = {0, 0, 0, 1};
    float px[4] = {50, 2, 3, 0.2f};
    m.apply(px);
    EXPECT_FLOAT_EQ(px[0], 0.5f);
    EXPECT_FLOAT_EQ(px[1], 2.0f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
}

TEST(ColorFilters, SaturationZeroGivesTheLuminanceGrey) {
    const Image out = imaging::colorControls(constantImage(1, 1, 1, 0, 0), ColorControls{0, 0, 1});
    // 0.2126 is the weight of red in Rec. 709 luminance, and pure red has nothing else to add.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.pixel(0, 0)[c], 0.2126f, 1e-6);
    // Doubling the saturation doubles the gap between red and green, from 0.2 to about 0.4.
    const Image more = imaging::colorControls(constantImage(1, 1, 0.6f, 0.4f, 0.4f), ColorControls{2, 0, 1});
    EXPECT_GT(more.pixel(0, 0)[0] - more.pixel(0, 0)[1], 0.39f);
}

TEST(ColorFilters, HueRotationKeepsGreysAndLuminanceAndAHalfTurnEitherWay) {
    const Matrix3 m = imaging::hueRotation(1.1);
    float r = 0.4f, g = 0.4f, b = 0.4f;
    m.apply(r, g, b);
    EXPECT_NEAR(r, 0.4f, 1e-6);
    EXPECT_NEAR(b, 0.4f, 1e-6);
    float x = 0.8f, y = 0.3f, z = 0.1f;
    const float before = imaging::luminance(x, y, z);
    m.apply(x, y, z);
    EXPECT_NEAR(imaging::luminance(x, y, z), before, 2e-3);
    // Half a turn forwards and half a turn back end at the same hue, so the two matrices must
    // agree.
    const Matrix3 plus = imaging::hueRotation(std::numbers::pi), minus = imaging::hueRotation(-std::numbers::pi);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(plus.m[i], minus.m[i], 1e-6);
}

TEST(ColorFilters, TemperatureAndTintMoveTheWhitePoint) {
    const Neutral daylight{6500, 0};
    const Matrix3 same = imaging::temperatureAndTintMatrix(daylight, daylight);
    // Indices 0, 4 and 8 are the diagonal, so this compares with the identity matrix.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(same.m[i], i % 4 == 0 ? 1 : 0, 1e-5);
    // A lower target temperature turns white warm; a negative target tint turns it magenta.
    float r = 1, g = 1, b = 1;
    imaging::temperatureAndTintMatrix(daylight, Neutral{3250, 0}).apply(r, g, b);
    EXPECT_GT(r, b + 0.2f);
    r = g = b = 1;
    imaging::temperatureAndTintMatrix(daylight, Neutral{6500, -100}).apply(r, g, b);
    EXPECT_LT(g, r - 0.02f);
    EXPECT_LT(g, b - 0.02f);
    r = g = b = 1;
    // An absurd temperature and a NaN tint must still give a usable matrix, or one bad setting
    // would spoil the whole picture.
    imaging::temperatureAndTintMatrix(daylight, Neutral{1e9, std::numeric_limits<double>::quiet_NaN()}).apply(r, g, b);
    EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
}

TEST(ColorFilters, LabDeltaEMeasuresColourDistance) {
    const auto white = imaging::linearSRGBToLab(1, 1, 1);
    EXPECT_NEAR(white[0], 100.0f, 0.01f);
    EXPECT_NEAR(white[1], 0.0f, 0.05f);
    EXPECT_NEAR(white[2], 0.0f, 0.05f);
    // Three pixels at growing distance from the reference: the same grey, that grey with a little
    // more red, and white. Linear 0.2 has a lightness of about 116 * 0.585 - 16 = 51.8, so white
    // is some 48 away.
    const Image in = makeImage(3, 1, [](int x, int, int c) { return c == 3 ? 1.0f : (x == 0 ? 0.2f : x == 1 ? (c == 0 ? 0.25f : 0.2f) : 1.0f); });
    const Image d = imaging::labDeltaE(in, std::array<float, 3>{0.2f, 0.2f, 0.2f});
    ASSERT_EQ(d.channels(), 1);
    EXPECT_NEAR(d.pixel(0, 0)[0], 0.0f, 1e-3);
    EXPECT_GT(d.pixel(1, 0)[0], 2.0f);
    EXPECT_GT(d.pixel(2, 0)[0], 40.0f);
    // A reference image of one colour must act just like that colour passed as a constant.
    EXPECT_TRUE(sameBytes(imaging::labDeltaE(in, constantImage(3, 1, 0.2f, 0.2f, 0.2f)), d));
}

TEST(ColorFilters, SmallPerPixelOperators) {
    const Image in = constantImage(1, 1, -0.25f, 0.25f, 4.0f, 0.5f);
    // The power works on the magnitude and keeps the sign: -0.25 becomes -0.5, where a plain
    // square root would give NaN.
    const Image gamma = imaging::gammaAdjust(in, 0.5);
    EXPECT_FLOAT_EQ(gamma.pixel(0, 0)[0], -0.5f);
    EXPECT_FLOAT_EQ(gamma.pixel(0, 0)[2], 2.0f);
    const Image clamped = imaging::colorClamp(in, {0, 0, 0, 0}, {1, 1, 1, 1});
    EXPECT_FLOAT_EQ(clamped.pixel(0, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(clamped.pixel(0, 0)[2], 1.0f);
    EXPECT_FLOAT_EQ(imaging::colorInvert(in).pixel(0, 0)[1], 0.75f);
    EXPECT_FLOAT_EQ(imaging::colorInvert(in).pixel(0, 0)[3], 0.5f);
    // The chosen component is written to the other channels too, so blue receives red's -0.25 here
    // and red receives blue's 4 below.
    EXPECT_FLOAT_EQ(imaging::minimumComponent(in).pixel(0, 0)[2], -0.25f);
    EXPECT_FLOAT_EQ(imaging::maximumComponent(in).pixel(0, 0)[0], 4.0f);
}

TEST(ColorFilters, VibranceFavoursDullColours) {
    const Image dull = constantImage(1, 1, 0.5f, 0.45f, 0.45f);
    const Image vivid = constantImage(1, 1, 0.9f, 0.05f, 0.05f);
    // Red minus green stands in for saturation, since green and blue are equal in both colours.
    // The dull spread of 0.05 must grow beyond 0.09, while the vivid 0.85 must stay under 0.935.
    auto spread = [](const Image& i) { return i.pixel(0, 0)[0] - i.pixel(0, 0)[1]; };
    const double dullGain = spread(imaging::vibrance(dull, 1.0)) / spread(dull);
    const double vividGain = spread(imaging::vibrance(vivid, 1.0)) / spread(vivid);
    EXPECT_GT(dullGain, 1.8);
    EXPECT_LT(vividGain, 1.1);
    EXPECT_LT(spread(imaging::vibrance(dull, -1.0)), spread(dull) * 0.2);
}
