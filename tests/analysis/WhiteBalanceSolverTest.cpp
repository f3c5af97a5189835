/*
 * Tests two parts of white balancing: averaging a colour from an image, and searching for the
 * temperature and tint that make a sample neutral. The solver sees colours only through the
 * function it is given, so formulas with a known answer can stand for an image, and a counter
 * shows how many samples it asked for.
 */
#include "analysis/WhiteBalanceSolver.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

using testing::makeImage;

TEST(AverageColor, AveragesASquareAroundThePointOrTheWholeImageUnclamped) {
    // Left half (2, -1, 0.5), right half (0, 0, 0.25).
    const Image image = makeImage(1000, 500, [](int x, int, int c) {
        if (c == 3) return 1.0f;
        if (x < 500) return c == 0 ? 2.0f : c == 1 ? -1.0f : 0.5f;
        return c == 2 ? 0.25f : 0.0f;
    });
    // Red is (2 + 0) / 2, green (-1 + 0) / 2 and blue (0.5 + 0.25) / 2. Clamping the pixels to
    // 0..1 first would give 0.5 for red and 0 for green.
    const auto whole = WhiteBalanceSolver::averageColor(image, std::nullopt, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->red, 1);
    EXPECT_DOUBLE_EQ(whole->green, -0.5);
    EXPECT_DOUBLE_EQ(whole->blue, 0.375);
    // One coordinate alone averages the whole image too.
    EXPECT_EQ(WhiteBalanceSolver::averageColor(image, 0.1, std::nullopt), whole);
    EXPECT_EQ(WhiteBalanceSolver::averageColor(image, std::nullopt, 0.1), whole);
    const auto left = WhiteBalanceSolver::averageColor(image, 0.2, 0.7);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (SampledColor{2, -1, 0.5}));
    // The square has a half side of 6 pixels here: across the middle it takes half of each side.
    const auto middle = WhiteBalanceSolver::averageColor(image, 0.5, 0.5);
    ASSERT_TRUE(middle);
    EXPECT_DOUBLE_EQ(middle->red, 1);
    EXPECT_FALSE(WhiteBalanceSolver::averageColor(Image{}, 0.5, 0.5));
}

// A sample whose red minus blue grows with temperature and whose mean of red and blue minus green grows
// with tint, neutral at (t0, n0), with a little crosstalk between the two.
WhiteBalanceSolver::SampleOperation analytic(double t0, double n0, int* calls) {
    return [=](double t, double n) -> std::optional<SampledColor> {
        ++*calls;
        // With t ten above t0 and n at n0, warm is 0.04 and the sample is (0.44, 0.4, 0.36). Warm
        // cancels out of the mean of red and blue, so only tint moves that mean against green.
        const double warm = (t - t0) * 0.004 + (n - n0) * 0.0005;
        const double green = -(n - n0) * 0.003;
        return SampledColor{0.4 + warm, 0.4 + green, 0.4 - warm};
    };
}

TEST(WhiteBalanceSolver, FindsTheNeutralPointInThirtyThreeSamples) {
    struct Case {
        double temperature, tint;
    };
    for (const Case c : {Case{37.3, -12.6}, Case{-80.2, 55.5}, Case{0, 0}, Case{98, -98}}) {
        int calls = 0;
        const auto balance = WhiteBalanceSolver::solve(analytic(c.temperature, c.tint, &calls));
        ASSERT_TRUE(balance);
        // The count is the same wherever the neutral point lies, even at (0, 0), so a lucky early
        // sample does not shorten the search.
        EXPECT_EQ(calls, 33);
        EXPECT_LE(std::fabs(balance->temperature - c.temperature), 1.0) << c.temperature;
        EXPECT_LE(std::fabs(balance->tint - c.tint), 1.0) << c.tint;
        EXPECT_EQ(balance->temperature, std::round(balance->temperature));
        EXPECT_EQ(balance->tint, std::round(balance->tint));
    }
}

TEST(WhiteBalanceSolver, EndsAtTheRangeWhenTheSampleNeverTurns) {
    const auto alwaysRed = [](double, double) { return std::optional<SampledColor>(SampledColor{0.9, 0.1, 0.1}); };
    const auto alwaysBlueAndGreen = [](double, double) { return std::optional<SampledColor>(SampledColor{0.1, 0.9, 0.2}); };
    // Red stays above blue, and their mean, 0.5, above green, so both values sink to the low end;
    // the other sample has both relations reversed.
    EXPECT_EQ(WhiteBalanceSolver::solve(alwaysRed), (WhiteBalanceSolver::Balance{-99, -99}));
    EXPECT_EQ(WhiteBalanceSolver::solve(alwaysBlueAndGreen), (WhiteBalanceSolver::Balance{99, 99}));
}

TEST(WhiteBalanceSolver, GivesNoneWhenAnySampleFails) {
    for (int failing : {1, 2, 9, 10, 20, 33}) {
        int calls = 0;
        const auto sample = [&](double t, double n) -> std::optional<SampledColor> {
            // The failing call is counted too, so calls equal to failing means the solver asked
            // for nothing more after it.
            if (++calls == failing) return std::nullopt;
            return SampledColor{0.5 + t / 1000, 0.5 - n / 1000, 0.5 - t / 1000};
        };
        EXPECT_FALSE(WhiteBalanceSolver::solve(sample)) << failing;
        EXPECT_EQ(calls, failing);
    }
    EXPECT_FALSE(WhiteBalanceSolver::solve(nullptr));
}

} // namespace
} // namespace lumivale
