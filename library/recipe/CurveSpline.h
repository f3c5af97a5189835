#pragma once

#include "recipe/Curves.h"

#include <vector>

namespace lumivale {

// The monotone (Fritsch-Carlson) cubic spline through the points of a point curve: knots xs strictly
// increasing, values ys and slopes ms, at least two knots.
struct CurveSpline {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> ms;

    // Sorts the points by x (stably), drops a point within 1e-6 of its sorted predecessor, and uses the
    // identity (0, 0), (1, 1) when fewer than two points remain. Points that are not finite are ignored.
    explicit CurveSpline(const std::vector<CurvePoint>& points);

    // The end values outside the knots (as stored); the Hermite value clamped to 0..1 between them.
    double value(double x) const;
};

} // namespace lumivale
