#pragma once

#include "imaging/Image.h"

#include <optional>

namespace lumivale {

// A measured colour: red, green and blue.
struct SampledColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const SampledColor&) const = default;
};

namespace Renderer {

// The pixels a sampler averages around the point (x, y), fractions of the extent from its left and top
// edges (each held to 0..1; not a number counts as 0): a square of half side `halfSide` x the longer
// side of the extent centred there, taken out to whole pixels and clipped to the extent. Empty when
// nothing is left or the extent has no area.
Extent sampleSquare(const Extent& extent, double x, double y, double halfSide);

// The mean colour of the small square (half side 0.004 of the longer side) around the point, averaged in
// linear light and read back as 8-bit sRGB: three values 0..1 in steps of 1/255. None for an empty image.
// Any thread.
std::optional<SampledColor> sampleColor(const Image& image, double x, double y);

} // namespace Renderer
} // namespace lumivale
