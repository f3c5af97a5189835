#pragma once

#include "imaging/Image.h"

#include <vector>

namespace lumivale::imaging {

// Largest standard deviation the blur honours; larger values (and +inf) are treated as this one.
inline constexpr double maxBlurSigma = 10000.0;

// Gaussian blur with standard deviation `sigma` pixels, separable, every channel alike (alpha too).
// The image is extended without end by repeating its edge pixels and the result is cropped back to its
// own extent, so a constant image stays constant and nothing darkens at the borders. Below sigma 4 an
// exact sampled kernel (radius ceil(4 sigma)) is used; from 4 up, Deriche's fourth-order recursive
// filter run in double precision, O(1) per pixel, within 0.05 % of the true Gaussian. Values are not
// clamped, but NaN inputs count as 0 and magnitudes stop at 1e18, so a broken pixel stays local. A sigma
// that is not a positive number, or below 0.05, returns the image unchanged. Works on RGBA and
// one-channel images; parallel over rows and column strips, the same bytes for any thread count.
Image gaussianBlur(const Image& image, double sigma);

// Half of a sampled Gaussian of standard deviation `sigma` cut at r = max(1, ceil(3 sigma)), for the small
// separable blurs of cell grids: w[0] is the centre, w[k] the weight at distance k, and
// w[0] + 2 (w[1] + ... + w[r]) = 1.
std::vector<float> gridGaussianWeights(double sigma);

} // namespace lumivale::imaging
