#pragma once

#include "imaging/Image.h"
#include "recipe/WhiteBalance.h"
#include "render/PixelPass.h"

#include <memory>

namespace lumivale::Renderer {

// What a bitmap (or AI-denoised) image still needs that the RAW decoder does for its own output: a light
// noise reduction, white balance and exposure.

// Smooths luminance variations below a noise level of noise / 100 x 0.06 and sharpens what stands above
// it by min(noiseDetail, 100) / 100 x 0.8 (0 when noiseDetail <= 0). Local differences are measured
// against a Gaussian of 1 pixel over the image extended by its edge pixels; colour differences are kept.
// noise <= 0 (or not a number) returns the image unchanged. Parallel; deterministic.
Image reduceBitmapNoise(const Image& image, double noise, double noiseDetail);

// White balance relative to 6500 K: a chromatic adaptation to the target neutral
// (6500 x 2^(-temperature / 100), -tint). Null when temperature and tint are both exactly 0.
std::shared_ptr<const PixelStep> whiteBalanceStep(const WhiteBalance& whiteBalance);

// Every colour channel times 2^ev (ev held to +-64; not a number counts as 0). Null when ev is exactly 0.
std::shared_ptr<const PixelStep> exposureStep(double ev);

// The brightening a bitmap's exposure will still add after noise reduction: 2^min(4, max(0, exposure)),
// 1 when exposure is not a number.
double exposureNoiseGain(double exposure);

} // namespace lumivale::Renderer
