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

// The same recovery worked out only over `part` of image (plane coordinates; cut to its extent): the
// local luminance still measured over the whole image, the alternate exposures asked of partDecoder for
// that part alone. Its pixels equal that part of the whole recovery's; a RAW's alternates need no lens
// corrections for that to hold (Detail::lensCorrectionsAreNeutral). gainFromInput, as ExposureDecoder's, spares
// those decodes when it gives a gain.
Image recoverHighlightsShadowsPart(const Image& image, const Extent& part, const PartExposureDecoder& partDecoder,
                                   const EditRecipe& recipe, double highlights, double shadows,
                                   const decltype(ExposureDecoder::gainFromInput)& gainFromInput = {});

} // namespace lumivale::Renderer
