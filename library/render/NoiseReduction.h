#pragma once

#include "imaging/Image.h"

namespace lumivale::Renderer {

// The renderer's own noise reduction (luminance, colour, dot removal). Neutral strength returns the
// image unchanged. gain is the brightening still to come after this stage.
Image denoise(const Image& image, bool clumps, double amount, double resolutionScale, double detail,
              double color, double gain);

// Half-size image: each output pixel the mean of its 2x2 input block.
Image downsampleHalf(const Image& image);

} // namespace lumivale::Renderer
