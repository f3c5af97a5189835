#pragma once

#include "recipe/ColorAdjust.h"
#include "render/PixelPass.h"

#include <memory>

namespace lumivale::Renderer {

// Black and white, vibrance and saturation, in that order, as one per-pixel step:
// - monochrome: every pixel becomes the grey of its Rec.709 luminance;
// - vibrance set: a saturation change of vibrance / 100 weighted towards the less saturated colours;
// - saturation set: each pixel mixed from its luminance by 1 + saturation / 100 (extrapolating above 1).
// Values that are not numbers count as set but change nothing. Null when all three are neutral.
std::shared_ptr<const PixelStep> colorAdjustStep(const ColorAdjust& color);

} // namespace lumivale::Renderer
