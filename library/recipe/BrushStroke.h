#pragma once

#include <vector>

namespace lumivale {

// One stroke of a brush mask.
struct BrushStroke {
    std::vector<double> points; // flat x0, y0, x1, y1, ... normalised
    double size = 0.04;         // brush radius as a fraction of the photo's longer side
    bool erase = false;         // the stroke removes paint
    double flow = 100;          // paint strength per stroke, 1..100

    // Flow as a fraction: 0.01 for flow up to 1, else min(flow, 100) / 100.
    double flowFraction() const;

    bool operator==(const BrushStroke&) const = default;
};

} // namespace lumivale
