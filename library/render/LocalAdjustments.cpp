#include "render/LocalAdjustments.h"

namespace lumivale::Renderer {

// Pass-through until the mask stage lands.
Image applyMasks(const Image& image, const std::vector<Mask>&, const std::optional<QString>&, PhotoSource*,
                 double) {
    return image;
}

} // namespace lumivale::Renderer
