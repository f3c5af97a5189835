#pragma once

#include "imaging/Image.h"

namespace lumivale::imaging {

// The platform's noise reduction: luminance (Rec.709) variations smaller than `noiseLevel` are smoothed
// and what remains is sharpened by `sharpness`. Each pixel's luminance becomes the mean of its 5 x 5
// neighbourhood weighted by a Gaussian of distance (sigma 1.2) and by the Tukey weight
// (1 - (dY / noiseLevel)^2)^2 of its luminance difference, which is 0 from the noise level up, so edges
// stronger than the noise level stay sharp; then an unsharp mask of radius 1 and intensity `sharpness`
// on that luminance. The change of luminance is added to every colour channel (colour differences and
// alpha kept). Edges of the image repeat outwards; same extent; values not clamped. noiseLevel 0 (or
// not a positive finite number) skips the smoothing, sharpness 0 (or not finite) the sharpening.
// One-channel images are treated as their own luminance.
Image noiseReduction(const Image& image, double noiseLevel, double sharpness);

} // namespace lumivale::imaging
