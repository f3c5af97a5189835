/*
 * Checks that HorizonFinder measures a horizon's tilt in degrees, positive when it rises to the
 * right, and gives an empty optional for pictures without a clear one. Synthetic two-tone pictures
 * of known tilt go through angle. One test also passes the result through Renderer::levelAngle and
 * applyGeometry, then measures the rendered picture again. Rounding and the 20 degree limit are
 * checked on plain numbers through reported.
 */
#include "analysis/HorizonFinder.h"

#include "fixtures/NoisyScene.h"
#include "render/GeometryStage.h"
#include "render/LevelAngle.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace lumivale {
namespace {

// Bright sky over darker ground, the horizon through the centre tilted `degrees` counter-clockwise on
// screen (rising to the right), anti-aliased, with a little sensor noise.
Image horizon(double degrees, int width = 900, int height = 600) {
    const double t = degrees * std::numbers::pi / 180;
    const double cx = width / 2.0, cy = height / 2.0;
    const Image clean = testing::makeImage(width, height, [&](int x, int y, int c) {
        if (c == 3) return 1.0f;
        // Signed distance below the horizon (rows go down).
        const double below = ((y + 0.5 - cy) + std::tan(t) * (x + 0.5 - cx)) * std::cos(t);
        // Adding 0.5 centres a ramp one pixel wide on the edge: ground is 0 half a pixel above the
        // horizon, 0.5 on it and 1 half a pixel below.
        const double ground = std::clamp(below + 0.5, 0.0, 1.0);
        const float sky = c == 2 ? 0.7f : 0.45f, earth = c == 1 ? 0.12f : 0.08f;
        return float(sky * (1 - ground) + earth * ground);
    });
    return fixtures::withGaussianNoise(clean, 0.004, 11);
}

TEST(HorizonFinder, FindsTiltedHorizonsWithinAThirdOfADegree) {
    for (const double degrees : {3.0, -3.0, 12.0, -12.0, 0.0}) {
        const auto found = HorizonFinder::angle(horizon(degrees));
        ASSERT_TRUE(found) << degrees;
        EXPECT_NEAR(*found, degrees, 0.3) << degrees;
        // The angle must already be rounded to tenths, so rounding it again may not change it.
        EXPECT_EQ(*found, std::round(*found * 10) / 10);
    }
    // Large pictures are looked at no larger than 1024 pixels; the answer stays.
    const auto large = HorizonFinder::angle(horizon(-5, 3000, 2000));
    ASSERT_TRUE(large);
    EXPECT_NEAR(*large, -5, 0.3);
}

TEST(HorizonFinder, StraighteningByTheResultLevelsTheHorizon) {
    for (const double degrees : {3.0, -12.0}) {
        for (const double stretch : {0.0, 60.0, -60.0}) {
            // Level measures the unstretched picture; the stage then stretches and straightens it.
            const Image picture = horizon(degrees);
            const auto found = HorizonFinder::angle(picture);
            ASSERT_TRUE(found);
            Geometry g;
            g.stretch = stretch;
            // Rendered before straighten is set, so this picture shows the tilt left by the
            // stretch alone.
            const Image stretchedOnly = Renderer::applyGeometry(picture, g, GeometryMode::final);
            // A stretch changes slopes, so the angle found in the unstretched picture has to be
            // converted before it can level the stretched one.
            g.straighten = Renderer::levelAngle(g, *found);
            const Image levelled = Renderer::applyGeometry(picture, g, GeometryMode::final);
            const auto after = HorizonFinder::angle(levelled);
            ASSERT_TRUE(after) << degrees << " " << stretch;
            EXPECT_NEAR(*after, 0, 0.3) << degrees << " " << stretch;
            if (stretch != 0) {
                const auto tilted = HorizonFinder::angle(stretchedOnly);
                ASSERT_TRUE(tilted);
                EXPECT_NEAR(*tilted, g.straighten, 0.3) << "the stretch changes the tilt it must level";
            }
        }
    }
}

TEST(HorizonFinder, FindsNothingWithoutAClearHorizon) {
    const Image flat = testing::constantImage(800, 600, 0.3f, 0.3f, 0.3f);
    const Image noise = fixtures::withGaussianNoise(flat, 0.1, 5);
    EXPECT_FALSE(HorizonFinder::angle(flat));
    EXPECT_FALSE(HorizonFinder::angle(noise));
    // This edge is as clear as the ones found above; only its tilt, beyond 20 degrees, rules it
    // out.
    EXPECT_FALSE(HorizonFinder::angle(horizon(25)));
    EXPECT_FALSE(HorizonFinder::angle(horizon(-25)));
    EXPECT_FALSE(HorizonFinder::angle(Image{}));
    EXPECT_FALSE(HorizonFinder::angle(testing::constantImage(8, 8, 0.3f, 0.3f, 0.3f)));
}

TEST(HorizonFinder, ReportsTenthsOfADegreeBelowTwenty) {
    struct Case {
        double detected;
        std::optional<double> reported;
    };
    // The limit applies to the size of the unrounded angle: 19.96 passes and rounds to 20.0, while
    // 20.0 itself gives none. Halves round away from zero, so -0.25 becomes -0.3.
    const Case cases[] = {
        {19.96, 20.0}, {20.0, std::nullopt}, {-20.3, std::nullopt}, {3.14, 3.1},
        {-0.25, -0.3}, {0.04, 0.0},          {-19.99, -20.0},       {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HorizonFinder::reported(c.detected), c.reported) << c.detected;
    EXPECT_FALSE(HorizonFinder::reported(std::nullopt));
}

} // namespace
} // namespace lumivale
