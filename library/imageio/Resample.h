#pragma once

#include "imaging/Image.h"

namespace lumivale::Resample {

// Resizes to exactly width x height with a separable Lanczos-3 filter that is widened by the reduction
// factor when shrinking, so a reduction does not alias. Large reductions first average whole blocks of
// pixels (a box pre-shrink to about twice the target), which is indistinguishable and much faster. Edge
// pixels repeat outwards; every channel, alpha included, is filtered alike; values are not clamped.
// Parallel over rows. An empty image or a size that is not positive gives an empty image.
Image lanczos(const Image& source, int width, int height);

// The size of the source scaled so that its longer side is `longSide` (rounded, at least 1 each).
void fitLongSide(int width, int height, int longSide, int& outWidth, int& outHeight);

} // namespace lumivale::Resample
