#pragma once

#include "imaging/Image.h"
#include "recipe/PointColor.h"
#include "render/PixelPass.h"

#include <memory>
#include <vector>

namespace lumivale::Renderer {

// The point colours in list order, each a hue turn (hue / 100 x 0.7 radians), saturation factor
// (1 + saturation / 100) and exposure (luminance / 100 x 1.2 EV) of the running result, blended in
// through the colour-range mask of its sampled colour, range 0.7 x min(range, 100) (0.7 for a range of
// 1 or less). Every mask is measured on the stage's input, so one correction never shifts what the next
// selects. A point without three sample values or without any shift is skipped. Parallel; any thread.
Image applyPointColors(const Image& image, const std::vector<PointColor>& points);

// The same as a per-pixel step for fused passes; null when no point has anything to do.
std::shared_ptr<const PixelStep> pointColorStep(const std::vector<PointColor>& points);

} // namespace lumivale::Renderer
