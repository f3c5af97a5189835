#pragma once

#include "imaging/Image.h"
#include "recipe/Mask.h"

#include <QString>
#include <optional>
#include <vector>

namespace lumivale {
class PhotoSource;
}

namespace lumivale::Renderer {

// Applies each enabled mask's local adjustments through its mask image, then draws the overlay of the
// selected mask. source (may be null) supplies AI mask images.
Image applyMasks(const Image& image, const std::vector<Mask>& masks, const std::optional<QString>& selectedMaskID,
                 PhotoSource* source, double resolutionScale);

} // namespace lumivale::Renderer
