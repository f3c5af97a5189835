#pragma once

#include "imaging/ColorCurves.h"
#include "imaging/Image.h"

namespace lumivale::Renderer {

// Edge-aware smoothing that makes a grey mask follow the edges of a grey guide (He's guided filter with
// Gaussian means). Works on the input's extent E': the means are Gaussian blurs of standard deviation
// max(0.5, radius) over the planes extended by repeating their edge pixels; per pixel
//   A = cov(I, p) / (max(var(I), 0) + epsilon),  B = mean(p) - A mean(I),  q = mean(A) I + mean(B).
// Only the red (or single) channel of the input and of the guide is read; where the guide has no pixel
// it counts as 0. The result is a one-channel plane over E', not clamped. An input 2 pixels wide or high
// or less is returned unchanged. Wide radii take their means on planes reduced by whole blocks (at least
// 4 reduced pixels per standard deviation, the reduction's own spread taken out of the blur), which
// differs from full-size means by far less than a mask can show. Parallel; the same bytes for any thread
// count; safe from any thread.
Image guidedFilter(const Image& input, const Image& guide, double radius, double epsilon);

// The same with every result clamped to 0..1 and then, when `curve` is given, looked up in its red
// column, in the same pass.
Image guidedFilterClamped(const Image& input, const Image& guide, double radius, double epsilon,
                          const ColorCurves* curve = nullptr);

} // namespace lumivale::Renderer
