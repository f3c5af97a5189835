#pragma once

#include "imaging/Image.h"
#include "recipe/Detail.h"

namespace lumivale::Renderer {

// Capture sharpening of the chain, when detail.sharpen > 0 (otherwise the image comes back unchanged):
// 1. a luminance unsharp mask of radius 1.6 x r x resolutionScale (r = sharpenRadius held to 0.5 .. 3)
//    and sharpness 1.2 x sharpen / 100;
// 2. by sharpenDetail D: below 24.5 halo limiting, which pulls each channel back towards the range of its
//    unsharpened neighbourhood (a disc of the same radius, at least 0.6) by k = 1 for D <= 0, else
//    (25 - D) / 25; from 24.5 to 25.5 nothing; above 25.5 a second, finer luminance sharpening of radius
//    0.7 x r x resolutionScale and sharpness sharpen / 100 x (min(D, 100) - 25) / 75;
// 3. with sharpenMasking M > 0, the result shows only along edges: a mask from the local luminance
//    difference (Gaussians of max(width, height) x 0.0015 and twice that) through a smoothstep from
//    0.5 x S to 1.5 x S + 0.002, S = M / 100 x 0.06, blends it over the unsharpened image.
// Values that are not numbers take their neutral reading. Parallel; deterministic.
Image applySharpening(const Image& image, const Detail& detail, double resolutionScale);

} // namespace lumivale::Renderer
