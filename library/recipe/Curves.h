#pragma once

#include <vector>

namespace lumivale {

// One point of a tone curve: input level x, output level y, both 0..1.
struct CurvePoint {
    double x = 0;
    double y = 0;

    bool operator==(const CurvePoint&) const = default;
};

// The tone curves: a master and three channel point curves, and four parametric region sliders.
// Lists read from JSON or made by the curve editor hold at least two points in ascending x; lists set in
// code are taken as they are.
struct Curves {
    // The two-point identity list (0, 0), (1, 1), made once.
    static const std::vector<CurvePoint>& identityPoints();

    std::vector<CurvePoint> rgb = identityPoints();
    std::vector<CurvePoint> red = identityPoints();
    std::vector<CurvePoint> green = identityPoints();
    std::vector<CurvePoint> blue = identityPoints();
    double regionShadows = 0; // -100..100 each
    double regionDarks = 0;
    double regionLights = 0;
    double regionHighlights = 0;

    // True when any region slider is not 0.
    bool hasRegions() const;
    // What the region sliders add to the curve at x (0..1); 0 at both ends.
    double regionOffset(double x) const;

    bool operator==(const Curves&) const = default;
};

} // namespace lumivale
