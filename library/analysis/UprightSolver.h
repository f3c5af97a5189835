#pragma once

#include "imaging/Image.h"
#include "recipe/Geometry.h"

#include <functional>
#include <optional>

namespace lumivale::UprightSolver {

// A weighted straight-line fit of the angle (degrees) of near-vertical edges against their position
// across the picture (-0.5 at the left edge, +0.5 at the right): the intercept is the tilt of verticals at
// the centre, the slope how that tilt changes across the picture, as converging verticals make it change.
struct Lines {
    double intercept = 0;
    double slope = 0;
    bool operator==(const Lines&) const = default;
};

// Renders the photo with a trial geometry (without its crop); none when it cannot.
using RenderFunction = std::function<std::optional<Image>(const Geometry& geometry)>;

// Measures near-vertical edges (Sobel, strength above 80 and at least 3.7 times more horizontal than
// vertical gradient) of an 8-bit grey copy of at most 400 pixels on its long side (at least 16 a side).
// None when there is too little edge or the edges are bunched in one place. Any thread.
std::optional<Lines> detectLines(const Image& image);

// The vertical perspective and the straighten angle that make the photo's verticals parallel and upright,
// found by bisection on renders of trial geometries (at most 19). The result is the geometry with those
// two values, its other sliders, turns and flips kept, and the whole frame as its crop. None when the
// first render or its measurement fails or the photo is already upright.
std::optional<Geometry> solve(const Geometry& geometry, const RenderFunction& render);

} // namespace lumivale::UprightSolver
