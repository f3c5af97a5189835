/*
 * Compares two sets of detail settings, passing over the lens vignette midpoint when it has no
 * effect.
 */
#include "recipe/Detail.h"

namespace lumivale {

bool Detail::operator==(const Detail& o) const {
    // By the time the midpoint is reached, both lensVignette values are known to be equal, so
    // testing one for 0 is enough. A new field must be added here too, or changes to it go
    // unnoticed.
    return sharpen == o.sharpen && sharpenRadius == o.sharpenRadius && sharpenMasking == o.sharpenMasking &&
           sharpenDetail == o.sharpenDetail && denoise == o.denoise && aiDenoise == o.aiDenoise &&
           denoiseClumps == o.denoiseClumps && denoiseDetail == o.denoiseDetail &&
           denoiseColor == o.denoiseColor && noiseDetail == o.noiseDetail &&
           noiseContrast == o.noiseContrast && defringePurple == o.defringePurple &&
           defringeGreen == o.defringeGreen && noise == o.noise && colorNoise == o.colorNoise &&
           lensCorrection == o.lensCorrection && distortion == o.distortion && fringe == o.fringe &&
           lensVignette == o.lensVignette &&
           // The midpoint shapes nothing while there is no lens vignetting.
           (lensVignette == 0 || lensVignetteMidpoint == o.lensVignetteMidpoint);
}

} // namespace lumivale
