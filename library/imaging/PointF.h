#pragma once

namespace lumivale {

// A plane point (image-plane coordinates, y grows down).
struct PointF {
    double x = 0;
    double y = 0;
    bool operator==(const PointF&) const = default;
};

} // namespace lumivale
