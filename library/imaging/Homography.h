#pragma once

#include "imaging/PointF.h"

#include <array>
#include <optional>

namespace lumivale {

// A projective plane transform: (x', y') = ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w) with
// w = h6 x + h7 y + h8.
struct Homography {
    std::array<double, 9> h = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    // The transform that maps from[i] to to[i] for the four points; none when either quadrilateral is
    // degenerate (three points on a line) or a value is not finite.
    static std::optional<Homography> fromQuads(const std::array<PointF, 4>& from, const std::array<PointF, 4>& to);

    // False when the point maps to infinity (w near 0) or behind the projection (w < 0).
    bool apply(double x, double y, double& outX, double& outY) const;
    std::optional<Homography> inverted() const;
    bool operator==(const Homography&) const = default;
};

} // namespace lumivale
