#pragma once

#include "imaging/Image.h"

namespace lumivale::Renderer {

// Texture: an unsharp mask of radius max(width, height) x 0.0025 and intensity texture / 100 x 0.8 over
// the image extended by its edge pixels; negative values soften. 0 returns the image unchanged; a value
// that is not a number changes nothing. The radius follows the rendered size, so every scale looks alike.
Image applyTexture(const Image& image, double texture);

// Clarity: the same with radius max(width, height) x 0.012 and intensity clarity / 100 x 0.7.
Image applyClarity(const Image& image, double clarity);

} // namespace lumivale::Renderer
