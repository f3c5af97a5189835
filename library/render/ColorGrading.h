#pragma once

#include "imaging/Image.h"
#include "recipe/ColorGrade.h"
#include "render/PixelPass.h"

#include <memory>

namespace lumivale::Renderer {

// Colour grading: the shadows, highlights and midtones zones (each only when its amount or luminance is
// set) tint the stage's input, brightened by the zone's luminance (+-1 EV at +-100), and blend it in
// through a soft zone mask of the input's luminance; then the global tint scales the running result. The
// zone masks are 1024-entry tables over the luminance (gamma 1/2.2, the midtones 1/4.84) with the edges
// set by blending and balance. Hues, blending and balance alone change nothing: without an amount or a
// luminance the image comes back unchanged. Hues are taken modulo 360. Parallel; any thread.
Image applyColorGrade(const Image& image, const ColorGrade& grade);

// The same as a per-pixel step for fused passes; null when the stage has nothing to do.
std::shared_ptr<const PixelStep> colorGradeStep(const ColorGrade& grade);

} // namespace lumivale::Renderer
