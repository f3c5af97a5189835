/*
 * Builds a spline from a short list of points, then reads its knots xs and ys or samples value(x).
 * The cases cover both halves: which points survive construction, and what evaluation gives
 * between, at and beyond the knots.
 */
#include "recipe/CurveSpline.h"

#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;

TEST(CurveSpline, ThreeCollinearPointsAreTheIdentity) {
    const CurveSpline s({{0, 0}, {0.5, 0.5}, {1, 1}});
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.81, 1.0})
        EXPECT_NEAR(s.value(x), x, 1e-12);
}

TEST(CurveSpline, FlatStretchStaysFlatAndNeverOvershoots) {
    const CurveSpline s({{0, 0}, {0.3, 0.8}, {0.6, 0.8}, {1, 1}});
    for (double x = 0.3; x <= 0.6; x += 0.01)
        EXPECT_DOUBLE_EQ(s.value(x), 0.8);
    for (double x = 0; x <= 1; x += 0.005)
        EXPECT_LE(s.value(x), 1.0);
}

TEST(CurveSpline, ClosePointsKeepTheFirst) {
    // The points lie 5e-7 apart and are listed with the larger x first. That 0.5 with y 0.2
    // survives shows that the first in x order wins, not the first in the list.
    const CurveSpline s({{0, 0}, {0.5000005, 0.9}, {0.5, 0.2}, {1, 1}});
    EXPECT_EQ(s.xs, (std::vector<double>{0, 0.5, 1}));
    EXPECT_DOUBLE_EQ(s.value(0.5), 0.2);
}

TEST(CurveSpline, TooFewPointsGiveTheIdentity) {
    for (const auto& points :
         {std::vector<CurvePoint>{}, std::vector<CurvePoint>{{0.3, 0.7}},
          std::vector<CurvePoint>{{0.2, 0.1}, {0.2000001, 0.9}},
          std::vector<CurvePoint>{{std::numeric_limits<double>::quiet_NaN(), 0.5}, {0.4, 0.4}}}) {
        // None of these lists leaves two usable points: the close pair merges and the NaN point
        // drops out.
        const CurveSpline s(points);
        EXPECT_EQ(s.xs, (std::vector<double>{0, 1}));
        EXPECT_EQ(s.ys, (std::vector<double>{0, 1}));
    }
}

TEST(CurveSpline, EndValuesAreReturnedAsStored) {
    const CurveSpline s({{0, 0}, {0.5, 0.6}, {1, 1.2}});
    EXPECT_EQ(s.value(1), 1.2);
    EXPECT_EQ(s.value(7), 1.2);
    // Just inside the last knot the result is held to 1, although the knot itself returns 1.2.
    EXPECT_LE(s.value(0.999), 1.0);
    EXPECT_EQ(s.value(-1), 0);
}
