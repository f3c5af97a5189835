#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"

#include <optional>
#include <vector>

namespace lumivale {

class PhotoSource;

// Estimates how noisy a photo looks and suggests a noise-reduction amount. The estimate works on a grey,
// display-referred centre square of at most 1024 pixels: 16 x 16 blocks, each flat-enough block's mean
// response to a Laplacian, and a robust mean of the quietest blocks, so edges and texture do not count.
namespace NoiseMeter {

struct Reading {
    double level = 0;    // suggested noise reduction, a whole number 0..100
    bool coarse = false; // the noise stays strong at half and quarter size
    bool operator==(const Reading&) const = default;
};

// Decodes the photo at full size with the recipe's white balance (and, for RAW, its exposure, without
// the decoder's own noise reduction), brightens a bitmap by the recipe's exposure (up to 4 EV, never
// darkens), clamps to 0..1 and applies a 1 / 2.2 display gamma; then measures it at full, half and
// quarter size. None when the photo cannot be decoded or its full-size image cannot be measured. Any
// thread; slow (a full-size decode).
std::optional<Reading> measure(const PhotoSource& source, const EditRecipe& recipe);

// The measuring steps of measure() on an already decoded photo: each colour channel times gain, clamped
// to 0..1, display gamma, then the sigmas at full, half and quarter size. None when the full-size image
// cannot be measured. Any thread.
std::optional<Reading> measureDecoded(const Image& image, double gain);

// The noise sigma (0..1 grey units) of the image's centre square of side min(1024, width, height). A
// four-channel image is read as grey 0.25 R + 0.5 G + 0.25 B, a one-channel image as it is; values are
// clamped to 0..1 first. None when a side is below 64 pixels or fewer than 10 blocks have a mean grey
// strictly between 0.06 and 0.94.
std::optional<double> noiseLevel(const Image& image);

// The mean of the 3 smallest sigmas (the smallest tenth from 40 on) divided by 0.612; 0 for an empty list.
double lowEstimate(std::vector<double> sigmas);

// The suggested amount for an estimate: round(min(1, x x 1.15 / 0.1) x 100), 0 when x is not above 0.
double levelOf(double estimate);

// The reading from the sigmas at full, half and quarter size (the smaller two 0 when they could not be
// measured): level 0 below a combined estimate of 0.008, coarse when it is at least 0.02 and the noise
// keeps more than 0.68 of its strength at half size.
Reading reading(double full, double half, double quarter);

} // namespace NoiseMeter
} // namespace lumivale
