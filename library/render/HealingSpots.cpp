#include "render/HealingSpots.h"

namespace lumivale::Renderer {

// Pass-through until the stage lands.
Image healSpots(const Image& image, const std::vector<Spot>&) { return image; }

} // namespace lumivale::Renderer
