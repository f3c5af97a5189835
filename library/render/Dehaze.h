#pragma once

#include "imaging/Image.h"

namespace lumivale::Renderer {

// Removes haze by the given amount (0..100); 0 returns the image unchanged.
Image dehaze(const Image& image, double amount);

} // namespace lumivale::Renderer
