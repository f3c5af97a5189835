#include "render/AdjustmentChain.h"

namespace lumivale::Renderer {

// Pass-through until the chain lands.
Image applyAdjustments(const Image& image, const EditRecipe&, bool, const ExposureDecoder&, const ToneFunction&,
                       double, const std::optional<QString>&, PhotoSource*) {
    return image;
}

} // namespace lumivale::Renderer
