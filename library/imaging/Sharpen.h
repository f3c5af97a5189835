#pragma once

#include "imaging/Image.h"

namespace lumivale::imaging {

// The platform's unsharp mask: out = in + intensity x (in - Gaussian blur of in with standard deviation
// `radius`) on the colour channels; alpha unchanged. The blur reads the image extended by repeating its
// edge pixels (see gaussianBlur), so borders are not haloed; same extent; values not clamped. Negative
// intensities soften. A radius or intensity that is not finite, an intensity of 0 or a radius below
// 0.05 returns the image unchanged.
Image unsharpMask(const Image& image, double radius, double intensity);

// The same unsharp mask on luminance only: every colour channel gets + sharpness x (Y - blurred Y),
// Y the Rec.709 luminance, so colour differences are kept. One-channel images: a plain unsharp mask.
Image sharpenLuminance(const Image& image, double radius, double sharpness);

} // namespace lumivale::imaging
