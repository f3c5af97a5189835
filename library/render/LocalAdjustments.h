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
//
// Every mask image is measured on the image as it enters (so a later colour range does not see an earlier
// mask's change); masks that are off or have no adjustments are not built unless selected. The selected
// top-level mask (sub-masks are never compared) is drawn over the result in the colour of
// maskOverlayStyle at 55 % strength, or, for blackAndWhite, replaces the photo with the grey mask. Safe
// from any thread.
Image applyMasks(const Image& image, const std::vector<Mask>& masks, const std::optional<QString>& selectedMaskID,
                 PhotoSource* source, double resolutionScale);

// The mask's own sliders applied to the whole image, in this order: white balance, exposure, dehaze,
// tone (contrast, highlights, shadows, whites, blacks as one non-decreasing table in Display P3),
// saturation, hue, texture, clarity, sharpness. A slider at 0 does nothing; dehaze and sharpness below 0
// do nothing; sliders that are not finite numbers count as 0. Radii follow the image's longer side, the
// sharpening radius the render scale. Safe from any thread.
Image applyLocalAdjustments(const Image& image, const Mask& mask, double resolutionScale);

} // namespace lumivale::Renderer
