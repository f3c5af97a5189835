#pragma once

#include "imaging/Image.h"

#include <cmath>

namespace lumivale::Renderer {

// Value of the radial mask at distance `d` from its centre, where `inner` and `outer` are the radii of the
// solid core and of the edge: 1 up to and including `inner`, 0 from `outer` on, linear between. Equal
// radii give a hard edge. For fused per-pixel passes; the caller keeps inner <= outer.
inline float radialMaskValue(double d, double inner, double outer) {
    if (d <= inner) return 1.0f;
    if (d >= outer) return 0.0f;
    return float((outer - d) / (outer - inner));
}

// A circular soft-edged grey mask over `extent` (one channel), in that extent's pixel plane (rows
// top-down, pixel centres at +0.5): 1 within innerFraction x radius of (cx, cy), 0 beyond `radius`, a
// linear ramp between. innerFraction is clamped to 0..1; 1 gives a hard edge at `radius` (pixels whose
// centre lies on the circle count as inside). Non-finite values, a radius that is not positive, or an
// empty extent give an empty image. Parallel over row bands; safe from any thread.
Image radialMask(const Extent& extent, double cx, double cy, double radius, double innerFraction);

// The same mask stretched into an ellipse with semi-axes radiusX and radiusY about (cx, cy): the value
// at a point is that of the circular mask of radius 1 at its distance in semi-axis units.
Image radialMask(const Extent& extent, double cx, double cy, double radiusX, double radiusY,
                 double innerFraction);

} // namespace lumivale::Renderer
