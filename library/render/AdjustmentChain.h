#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"
#include "render/RenderInputs.h"

#include <QString>
#include <optional>

namespace lumivale {
class PhotoSource;
}

namespace lumivale::Renderer {

// The ordered chain of adjustments from the decoded photo to the adjusted, uncropped image. Never fails:
// a stage that cannot run leaves its input. Safe to call from any thread.
Image applyAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                       const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                       double resolutionScale, const std::optional<QString>& selectedMaskID, PhotoSource* source);

} // namespace lumivale::Renderer
