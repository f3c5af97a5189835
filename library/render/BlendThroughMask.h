#pragma once

#include "imaging/Image.h"

namespace lumivale::Renderer {

// Mixes adjusted over base through a grey mask: out = base + (adjusted - base) * m per channel, alpha
// included, where m is the mask's first channel clamped to 0..1. The result has base's extent; pixels of
// base that adjusted or mask do not cover keep base's value.
Image blendThroughMask(const Image& adjusted, const Image& base, const Image& mask);

} // namespace lumivale::Renderer
