#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"
#include "render/RenderInputs.h"

namespace lumivale::Renderer {

// Recovers highlights (negative values) and opens shadows (positive values), from alternate exposures
// of the source when an exposure decoder is given.
Image recoverHighlightsShadows(const Image& image, const ExposureDecoder& exposureDecoder,
                               const EditRecipe& recipe, const ToneFunction& toneFunction, double highlights,
                               double shadows);

} // namespace lumivale::Renderer
