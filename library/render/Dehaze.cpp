#include "render/Dehaze.h"

namespace lumivale::Renderer {

// Pass-through until the stage lands.
Image dehaze(const Image& image, double) { return image; }

} // namespace lumivale::Renderer
