#pragma once

#include "imaging/Generators.h"
#include "imaging/Image.h"

#include <optional>

namespace lumivale::imaging {

// The platform's area average: the mean of each channel over the pixels of `region` that the image has
// (a one-channel image gives (v, v, v, 1)). Summed in double in a fixed order, so the result never
// depends on the thread count. None when the region and the image do not overlap.
std::optional<Rgba> areaAverage(const Image& image, const Extent& region);

} // namespace lumivale::imaging
