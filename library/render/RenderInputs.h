#pragma once

#include "imaging/Image.h"

#include <functional>
#include <optional>

namespace lumivale::Renderer {

// Decodes the render's source again with the working recipe and scale plus an extra exposure (EV).
using ExposureDecoder = std::function<std::optional<Image>(double exposureOffset)>;
// The same decode, only the part of it inside `part` (plane coordinates), at its place.
using PartExposureDecoder = std::function<std::optional<Image>(double exposureOffset, const Extent& part)>;
// Applies the RAW decoder's measured tone response for an exposure (EV) to an image.
using ToneFunction = std::function<std::optional<Image>(const Image& image, double exposure)>;

} // namespace lumivale::Renderer
