#include "analysis/UprightSolver.h"

#include "render/GeometryStage.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumivale {
namespace {

// Dark vertical-ish lines on a light wall. Line i runs from (bottom[i], height) to (top[i], 0), in
// fractions of the width; anti-aliased, 3 pixels wide.
Image lines(int width, int height, const std::vector<std::pair<double, double>>& bottomTop) {
    return testing::makeImage(width, height, [&](int x, int y, int c) {
        if (c == 3) return 1.0f;
        double ink = 0;
        for (const auto& [bottom, top] : bottomTop) {
            const double v = (y + 0.5) / height; // 0 at the top
            const double lx = (top + (bottom - top) * v) * width;
            const double slope = (bottom - top) * width / height;
            const double d = std::fabs(x + 0.5 - lx) / std::sqrt(1 + slope * slope);
            ink = std::max(ink, std::clamp(2.0 - d, 0.0, 1.0));
        }
        return float(0.7 - 0.6 * ink);
    });
}

std::vector<std::pair<double, double>> parallel(double tiltDegrees) {
    const double shift = std::tan(tiltDegrees * std::numbers::pi / 180) * 0.75; // height / width = 0.75
    std::vector<std::pair<double, double>> v;
    for (double x : {0.15, 0.3, 0.45, 0.6, 0.75, 0.9}) v.push_back({x - shift / 2, x + shift / 2});
    return v;
}

// Verticals leaning in towards the top, as a building shot from below.
std::vector<std::pair<double, double>> converging(double lean) {
    std::vector<std::pair<double, double>> v;
    for (double x : {0.12, 0.27, 0.42, 0.58, 0.73, 0.88}) v.push_back({x, 0.5 + (x - 0.5) * (1 - lean)});
    return v;
}

TEST(DetectLines, MeasuresTiltAndConvergence) {
    const auto straight = UprightSolver::detectLines(lines(800, 600, parallel(0)));
    ASSERT_TRUE(straight);
    EXPECT_NEAR(straight->intercept, 0, 0.3);
    EXPECT_NEAR(straight->slope, 0, 0.6);

    const auto tilted = UprightSolver::detectLines(lines(800, 600, parallel(4)));
    ASSERT_TRUE(tilted);
    EXPECT_NEAR(std::fabs(tilted->intercept), 4, 1);
    EXPECT_NEAR(tilted->slope, 0, 0.6);

    const auto leaning = UprightSolver::detectLines(lines(800, 600, converging(0.25)));
    ASSERT_TRUE(leaning);
    EXPECT_NEAR(leaning->intercept, 0, 0.3);
    EXPECT_GT(std::fabs(leaning->slope), 5);
}

TEST(DetectLines, WorksOnTinyImagesAndGivesNoneWithoutSpreadEdges) {
    // 10 x 10 is measured as 16 x 16: two upright edges far enough apart.
    const Image tiny = testing::makeImage(10, 10, [](int x, int, int c) { return c == 3 ? 1.0f : x >= 3 && x < 7 ? 0.9f : 0.05f; });
    const auto small = UprightSolver::detectLines(tiny);
    ASSERT_TRUE(small);
    EXPECT_NEAR(small->intercept, 0, 0.3);
    EXPECT_FALSE(UprightSolver::detectLines(testing::constantImage(300, 200, 0.4f, 0.4f, 0.4f)));
    // One line in the middle: its edges are bunched together.
    EXPECT_FALSE(UprightSolver::detectLines(lines(400, 300, {{0.5, 0.5}})));
    EXPECT_FALSE(UprightSolver::detectLines(Image{}));
}

// Renders trial geometries through the geometry stage, counting renders and failing on one when asked.
struct StageRender {
    Image photo;
    int calls = 0;
    int failOn = 0;
    UprightSolver::RenderFunction function() {
        return [this](const Geometry& g) -> std::optional<Image> {
            ++calls;
            if (calls == failOn) return std::nullopt;
            EXPECT_EQ(g.crop, CropRect::full());
            return Renderer::applyGeometry(photo, g, GeometryMode::cropFrame);
        };
    }
};

TEST(UprightSolver, CorrectsConvergingVerticalsInAtMost19Renders) {
    StageRender render{lines(800, 600, converging(0.25))};
    Geometry input;
    input.crop = CropRect{0.1, 0.1, 0.5, 0.5};
    input.horizontal = 10;
    input.flipH = true;
    input.quarterTurns = 4;
    input.straighten = 5;
    const auto result = UprightSolver::solve(input, render.function());
    ASSERT_TRUE(result);
    EXPECT_LE(render.calls, 19);
    EXPECT_NE(result->vertical, 0);
    EXPECT_EQ(result->vertical, std::round(result->vertical));
    EXPECT_EQ(result->horizontal, 10);
    EXPECT_TRUE(result->flipH);
    EXPECT_EQ(result->quarterTurns, 4);
    EXPECT_EQ(result->crop, CropRect::full());
    // The corrected photo's verticals are parallel and upright.
    const auto after = UprightSolver::detectLines(Renderer::applyGeometry(render.photo, *result, GeometryMode::cropFrame));
    ASSERT_TRUE(after);
    EXPECT_LT(std::fabs(after->slope), 0.6);
    EXPECT_LT(std::fabs(after->intercept), 0.3);
}

TEST(UprightSolver, AStraightenOnlyPhotoNeedsNoVertical) {
    StageRender render{lines(800, 600, parallel(3))};
    const auto result = UprightSolver::solve(Geometry{}, render.function());
    ASSERT_TRUE(result);
    EXPECT_LE(std::fabs(result->vertical), 2); // what is left of the measurement's noise
    EXPECT_NEAR(std::fabs(result->straighten), 3, 0.6);
    const auto after = UprightSolver::detectLines(Renderer::applyGeometry(render.photo, *result, GeometryMode::cropFrame));
    ASSERT_TRUE(after);
    EXPECT_LT(std::fabs(after->intercept), 0.3);
}

TEST(UprightSolver, GivesNoneForAnUprightPhotoOrAFailedFirstRender) {
    StageRender upright{lines(800, 600, parallel(0))};
    EXPECT_FALSE(UprightSolver::solve(Geometry{}, upright.function()));
    EXPECT_EQ(upright.calls, 1);
    StageRender failing{lines(800, 600, converging(0.25))};
    failing.failOn = 1;
    EXPECT_FALSE(UprightSolver::solve(Geometry{}, failing.function()));
    StageRender plain{testing::constantImage(400, 300, 0.5f, 0.5f, 0.5f)};
    EXPECT_FALSE(UprightSolver::solve(Geometry{}, plain.function()));
    EXPECT_FALSE(UprightSolver::solve(Geometry{}, nullptr));
}

TEST(UprightSolver, ARenderFailingMidSearchKeepsTheMidBeingTried) {
    // Call 2 is the vertical search's first end: without both ends there is no search.
    StageRender end{lines(800, 600, converging(0.25))};
    end.failOn = 2;
    const auto noSearch = UprightSolver::solve(Geometry{}, end.function());
    ASSERT_TRUE(noSearch);
    EXPECT_EQ(noSearch->vertical, 0);

    // Calls 4 and 5 are the first two mids of the vertical bisection: 0, then -50 or 50.
    StageRender first{lines(800, 600, converging(0.25))};
    first.failOn = 4;
    const auto atZero = UprightSolver::solve(Geometry{}, first.function());
    ASSERT_TRUE(atZero);
    EXPECT_EQ(atZero->vertical, 0);

    StageRender second{lines(800, 600, converging(0.25))};
    second.failOn = 5;
    const auto atHalf = UprightSolver::solve(Geometry{}, second.function());
    ASSERT_TRUE(atHalf);
    EXPECT_EQ(std::fabs(atHalf->vertical), 50);
    EXPECT_LE(second.calls, 19);
}

} // namespace
} // namespace lumivale
