#pragma once

#include "imaging/Image.h"

#include <functional>
#include <optional>

namespace lumivale::Renderer {

// Decodes the render's source again with the working recipe and scale plus an extra exposure (EV).
// `gainFromInput`, when set and giving a gain for an offset, says that this decode is the image reaching
// the stage taken value by value through the RAW decoder's full tone curve at that gain on linear light
// (RawColor::boostCurveTimes): the stage then works it out as it goes instead of decoding again.
struct ExposureDecoder : std::function<std::optional<Image>(double exposureOffset)> {
    using function::function;
    std::function<std::optional<double>(double exposureOffset)> gainFromInput;
};
// The same decode, only the part of it inside `part` (plane coordinates), at its place.
using PartExposureDecoder = std::function<std::optional<Image>(double exposureOffset, const Extent& part)>;
// Applies the RAW decoder's measured tone response for an exposure (EV) to an image.
using ToneFunction = std::function<std::optional<Image>(const Image& image, double exposure)>;

} // namespace lumivale::Renderer
