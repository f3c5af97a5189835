#include "render/NoiseReduction.h"

namespace lumivale::Renderer {

// Pass-through until the noise reduction lands.
Image denoise(const Image& image, bool, double, double, double, double, double) { return image; }

Image downsampleHalf(const Image& image) { return image; }

} // namespace lumivale::Renderer
