#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"
#include "render/RenderInputs.h"

#include <optional>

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
// those decodes when it gives a gain. With `picture`, image is only the part of that picture at hand,
// reaching at least partApron(picture) pixels beyond `part` wherever it does not end with the picture: the
// pixels are still those of the recovery of the whole picture.
Image recoverHighlightsShadowsPart(const Image& image, const Extent& part, const PartExposureDecoder& partDecoder,
                                   const EditRecipe& recipe, double highlights, double shadows,
                                   const decltype(ExposureDecoder::gainFromInput)& gainFromInput = {},
                                   const std::optional<Extent>& picture = std::nullopt);

// How far the local luminance of a pixel reaches across `picture`: the margin a part needs around it.
int partApron(const Extent& picture);

} // namespace lumivale::Renderer
