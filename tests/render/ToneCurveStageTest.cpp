/*
 * Checks the lookup table that Renderer::curveData works out from curves, region sliders,
 * contrast, whites and blacks. The helpers turn its bytes into floats, where entry i holds the
 * red, green and blue outputs for input i / 511 at positions 3 * i to 3 * i + 2. The tests compare
 * entries with values worked out by hand, or whole tables with each other.
 */
#include "render/ToneCurveStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace lumivale;

namespace {

std::vector<float> floats(const QByteArray& bytes) {
    std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    return out;
}

// An absent table becomes an empty vector, so check for 512 x 3 = 1536 floats before indexing.
std::vector<float> table(const Curves& curves, double contrast = 0, double whites = 0, double blacks = 0) {
    const auto data = Renderer::curveData(curves, 512, contrast, whites, blacks);
    return data ? floats(*data) : std::vector<float>{};
}

} // namespace

TEST(ToneCurveStage, NothingToDoGivesNoTable) {
    EXPECT_FALSE(Renderer::curveData(Curves{}, 512, 0, 0, 0));
    EXPECT_FALSE(Renderer::toneCurve(EditRecipe{}));
    EXPECT_TRUE(Renderer::curveData(Curves{}, 512, 10, 0, 0));
    EXPECT_TRUE(Renderer::curveData(Curves{}, 512, NAN, 0, 0));  // not a number counts as set
    Curves regions;
    regions.regionDarks = 5;
    EXPECT_TRUE(Renderer::curveData(regions, 512, 0, 0, 0));
}

TEST(ToneCurveStage, TableHoldsRedGreenBlueTriplesOfTheCombinedCurve) {
    const auto data = Renderer::curveData(Curves{}, 512, 100, 0, 0);
    ASSERT_TRUE(data);
    // 512 entries x 3 channels x 4 bytes.
    EXPECT_EQ(data->size(), 6144);
    const auto t = floats(*data);
    // Contrast 100 maps 0.25 to 0.175; entry i stands at i / 511.
    const int i = 511 / 4;
    const double x = i / 511.0;
    // Holds for the lower half only: at x = 0.25, 2 * x * x - x is -0.125, and 0.6 of that takes
    // 0.075 off.
    const double expected = x + (2 * x * x - x) * 0.6;
    EXPECT_NEAR(t[3 * i], expected, 1e-6);
    EXPECT_EQ(t[3 * i], t[3 * i + 1]);
    EXPECT_EQ(t[3 * i], t[3 * i + 2]);
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[3 * 511], 1.0f);
}

TEST(ToneCurveStage, ChannelCurvesFollowTheMasterCurve) {
    Curves curves;
    curves.rgb = {{0, 0}, {1, 0.5}};
    // Entry 0 shows the order: master keeps 0 and red turns it into 1. With red first, master
    // would halve that 1 to 0.5.
    curves.red = {{0, 1}, {1, 0}};
    const auto t = table(curves);
    ASSERT_EQ(t.size(), 1536u);
    // Entry 511: master gives 0.5, red inverts it, green and blue keep it.
    EXPECT_NEAR(t[3 * 511], 0.5, 1e-6);
    EXPECT_NEAR(t[3 * 511 + 1], 0.5, 1e-6);
    EXPECT_NEAR(t[3 * 511 + 2], 0.5, 1e-6);
    EXPECT_NEAR(t[0], 1.0, 1e-6);
}

TEST(ToneCurveStage, RegionSlidersNeverMakeTheTableFall) {
    Curves curves;
    curves.regionShadows = 100;
    curves.regionDarks = -100;
    curves.regionLights = 100;
    curves.regionHighlights = -100;
    const auto t = table(curves, 0, 0, 0);
    ASSERT_EQ(t.size(), 1536u);
    for (std::size_t i = 1; i < 512; ++i) EXPECT_GE(t[3 * i], t[3 * (i - 1)]) << i;
    bool flattened = false;  // somewhere the running maximum held the curve level
    // Exact equality is right here, because a held entry repeats the one before it.
    for (std::size_t i = 1; i < 512; ++i) flattened = flattened || t[3 * i] == t[3 * (i - 1)];
    EXPECT_TRUE(flattened);

    Curves shadows;
    shadows.regionShadows = 100;
    const auto lifted = table(shadows);
    const double x = 64 / 511.0;  // near 0.125, where the shadows term is 0.14 x 0.75
    // Shadows alone keep the curve rising, so the running maximum changes nothing and the plain
    // sum must come out.
    EXPECT_NEAR(lifted[3 * 64], x + Curves{shadows}.regionOffset(x), 1e-6);
    EXPECT_NEAR(Curves{shadows}.regionOffset(0.125), 0.105, 1e-9);
}

TEST(ToneCurveStage, ChannelWithTooFewPointsIsTheIdentity) {
    Curves curves;
    curves.rgb = {{0, 0.1}, {1, 0.9}};
    Curves degenerate = curves;
    degenerate.green = {{0.5, 0.3}};
    Curves nearDuplicates = curves;
    // Two points only 0.0000005 apart in x count as too few, just like the single point above.
    nearDuplicates.green = {{0.2, 0.3}, {0.2000005, 0.9}};
    EXPECT_EQ(table(degenerate), table(curves));
    EXPECT_EQ(table(nearDuplicates), table(curves));
}

TEST(ToneCurveStage, BadSliderValuesKeepAUsableTable) {
    // Whites that are not a number would otherwise leave every entry at 0 (a black picture).
    const auto t = table(Curves{}, 0, NAN, 0);
    ASSERT_EQ(t.size(), 1536u);
    EXPECT_NEAR(t[3 * 511], 1.0, 1e-6);
    const auto huge = table(Curves{}, 1e300, -INFINITY, INFINITY);
    for (float v : huge) ASSERT_TRUE(std::isfinite(v));
    // A size below 2 is raised to 2 entries; contrast 10 is there so that a table is made at all.
    EXPECT_EQ(Renderer::curveData(Curves{}, -5, 10, 0, 0)->size(), 2 * 3 * 4);
}
