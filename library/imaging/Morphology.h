#pragma once

#include "imaging/Image.h"

namespace lumivale::imaging {

// Largest radius the rank filters honour (their cost grows with the disc's area); larger radii and +inf
// act as this one.
inline constexpr double maxMorphologyRadius = 16.0;

// Per-channel minimum over a disc of `radius` pixels: the pixel offsets (dx, dy) with
// dx^2 + dy^2 <= (radius + 0.5)^2, so radius 0 is the pixel itself, 0.5 adds its four neighbours and 1 the
// full 3 x 3. The image is extended by repeating its edge pixels; same extent; every channel (alpha too).
// A radius that is not a number or is below 0 counts as 0. Parallel; the same bytes for any thread count.
Image morphologyMinimum(const Image& image, double radius);
// Per-channel maximum over the same disc.
Image morphologyMaximum(const Image& image, double radius);

// 3 x 3 median per channel (alpha too) over the image extended by repeating its edge pixels; same extent.
Image median3x3(const Image& image);

} // namespace lumivale::imaging
