#pragma once

#include "imaging/Image.h"
#include "recipe/Spot.h"

#include <vector>

namespace lumivale::Renderer {

// Applies the healing and clone spots in order; no spots returns the image unchanged.
Image healSpots(const Image& image, const std::vector<Spot>& spots);

} // namespace lumivale::Renderer
