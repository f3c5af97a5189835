/*
 * Pins the tone curve and the region offsets to worked values, with the neutral case, the ends of
 * the range and an empty table as limits. The curve reads only some of the tone sliders, so a
 * recipe can have tone edits and still give the identity here.
 */
#include "recipe/ToneCurve.h"

#include "recipe/Curves.h"

#include <gtest/gtest.h>

using namespace lumivale;

TEST(ToneCurve, NeutralSlidersGiveTheIdentity) {
    const Tone tone{2.0, 0, 30, -40, 0, 0}; // exposure, highlights and shadows play no part
    EXPECT_TRUE(ToneCurve::isIdentity(tone));
    for (double x : {0.0, 0.1, 0.5, 0.93, 1.0})
        EXPECT_DOUBLE_EQ(ToneCurve::value(tone, x), x);
}

TEST(ToneCurve, ContrastExamples) {
    Tone low;
    low.contrast = -100;
    // Contrast -100 moves both ends in by 0.2, leaving an output range of 0.2 to 0.8 around 0.5.
    EXPECT_NEAR(ToneCurve::value(low, 0), 0.2, 1e-12);
    EXPECT_NEAR(ToneCurve::value(low, 1), 0.8, 1e-12);
    Tone high;
    high.contrast = 100;
    EXPECT_NEAR(ToneCurve::value(high, 0.25), 0.175, 1e-12);
    EXPECT_FALSE(ToneCurve::isIdentity(high));
}

TEST(ToneCurve, LutNeverDecreasesAndStaysInRange) {
    Tone tone;
    tone.blacks = -100;
    tone.contrast = 40;
    const std::vector<float> lut = ToneCurve::lut(tone, 512);
    ASSERT_EQ(lut.size(), 512u);
    EXPECT_EQ(lut[0], 0.0f);
    EXPECT_EQ(lut[1], 0.0f); // below zero near black, held at 0
    for (std::size_t i = 1; i < lut.size(); ++i)
        EXPECT_GE(lut[i], lut[i - 1]);
    EXPECT_LE(lut.back(), 1.0f);
    EXPECT_TRUE(ToneCurve::lut(tone, 0).empty());
}

TEST(CurvesRegions, OffsetExamples) {
    Curves c;
    EXPECT_FALSE(c.hasRegions());
    c.regionShadows = 100;
    EXPECT_TRUE(c.hasRegions());
    EXPECT_NEAR(c.regionOffset(0.125), 0.105, 1e-12);
    c.regionDarks = -70;
    c.regionHighlights = 55;
    // Black and white stay fixed even with several regions set.
    EXPECT_EQ(c.regionOffset(0), 0);
    EXPECT_EQ(c.regionOffset(1), 0);
}
