#include "render/HighlightsShadows.h"

namespace lumivale::Renderer {

// Pass-through until the stage lands.
Image recoverHighlightsShadows(const Image& image, const ExposureDecoder&, const EditRecipe&, const ToneFunction&,
                               double, double) {
    return image;
}

} // namespace lumivale::Renderer
