#include "render/ColorGrading.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

Image greyRamp() {
    // Luminance from near black to white along x.
    return makeImage(32, 1, [](int x, int, int c) { return c == 3 ? 1.0f : std::pow(x / 31.0f, 2.2f); });
}

float gradedGrey(const ColorGrade& grade, float value, int channel = 0) {
    const Image out = Renderer::applyColorGrade(constantImage(1, 1, value, value, value), grade);
    return out.pixel(0, 0)[channel];
}

} // namespace

TEST(ColorGrading, HuesBlendingAndBalanceAloneChangeNothing) {
    const Image image = greyRamp();
    ColorGrade grade;
    grade.shadowHue = 10;
    grade.highlightHue = 300;
    grade.midHue = 120;
    grade.globalHue = 77;
    grade.blending = 100;
    grade.balance = -40;
    EXPECT_EQ(Renderer::applyColorGrade(image, grade).data(), image.data());
    EXPECT_EQ(Renderer::colorGradeStep(grade), nullptr);
}

TEST(ColorGrading, GlobalTintScalesEachChannelAboutTheMean) {
    ColorGrade grade;
    grade.globalAmount = 100;
    grade.globalHue = 0;  // pure red: (1, 0, 0), mean 1/3
    const double a = 0.4;
    EXPECT_NEAR(gradedGrey(grade, 0.5f, 0), 0.5 * (1 + a * (1 - 1.0 / 3)), 1e-6);
    EXPECT_NEAR(gradedGrey(grade, 0.5f, 1), 0.5 * (1 - a / 3), 1e-6);
    EXPECT_NEAR(gradedGrey(grade, 0.5f, 2), 0.5 * (1 - a / 3), 1e-6);
    grade.globalHue = 360;  // the same hue once round
    EXPECT_NEAR(gradedGrey(grade, 0.5f, 0), 0.5 * (1 + a * (1 - 1.0 / 3)), 1e-6);
}

TEST(ColorGrading, ShadowLuminanceFollowsTheShadowMask) {
    ColorGrade grade;
    grade.shadowLuminance = 100;  // +1 EV through the mask
    // Blending 50, balance 0: shadows edge e = 0.75; a grey of 0.2 has y = 0.2^(1/2.2).
    const double v = std::pow(0.2, 1 / 2.2) / 0.75;
    const double mask = 1 - v * v * (3 - 2 * v);
    EXPECT_NEAR(gradedGrey(grade, 0.2f), 0.2 + 0.2 * mask, 1e-3);
    EXPECT_FLOAT_EQ(gradedGrey(grade, 0.9f), 0.9f);  // above the edge: untouched
}

TEST(ColorGrading, ShadowTintCarriesAnOffset) {
    ColorGrade grade;
    grade.shadowAmount = 100;
    grade.shadowHue = 0;
    const double a = 0.55;
    // At black the mask is 1: only the offset 0.05 x a x (r - mu) shows.
    EXPECT_NEAR(gradedGrey(grade, 0.0f, 0), 0.05 * a * (2.0 / 3), 1e-6);
    EXPECT_NEAR(gradedGrey(grade, 0.0f, 1), -0.05 * a / 3, 1e-6);
}

TEST(ColorGrading, ZoneLuminanceIsHeldToOneStop) {
    // Balance 0: the midtones peak where luminance^(1/4.84) = 0.5.
    const float mid = float(std::pow(0.5, 4.84));
    for (const auto& [luminance, gain] : {std::pair{-150.0, 0.5}, {-100.0, 0.5}, {150.0, 2.0}, {100.0, 2.0}}) {
        ColorGrade grade;
        grade.midLuminance = luminance;
        EXPECT_NEAR(gradedGrey(grade, mid), mid * gain, mid * 2e-3) << luminance;
    }
}

TEST(ColorGrading, BlendingAndBalanceMoveTheZoneEdges) {
    ColorGrade wide;
    wide.blending = 100;  // shadows edge 1, highlights start 0
    wide.highlightLuminance = 100;
    // Highlights start at 0: a dark grey already takes part.
    EXPECT_GT(gradedGrey(wide, 0.05f), 0.05f);

    ColorGrade farBalance;
    farBalance.balance = 1000;  // pivot far below 0: the shadows edge is still held at 0.1
    farBalance.shadowLuminance = 100;
    EXPECT_FLOAT_EQ(gradedGrey(farBalance, 0.2f), 0.2f);
    EXPECT_GT(gradedGrey(farBalance, 0.0005f), 0.0005f);
    farBalance.balance = -1e300;
    EXPECT_TRUE(std::isfinite(gradedGrey(farBalance, 0.3f)));
}

TEST(ColorGrading, ValuesThatAreNotNumbersLeaveFinitePixels) {
    ColorGrade grade;
    grade.shadowAmount = NAN;
    grade.midHue = NAN;
    grade.blending = NAN;
    grade.highlightLuminance = INFINITY;
    grade.globalAmount = -INFINITY;
    EXPECT_TRUE(allFinite(Renderer::applyColorGrade(greyRamp(), grade)));
}
