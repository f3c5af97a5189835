#pragma once

#include "imaging/Image.h"

#include <array>
#include <optional>

namespace lumivale {

// The edit panel's histogram: 256 bins a channel over the sRGB values 0..1 (bin i holds the values in
// [i / 256, (i + 1) / 256); values beyond either end count in the end bins), heights relative to the
// tallest bin among 1..254 of all three channels and capped at 1, so the clipped end bins never stand out.
struct Histogram {
    std::array<float, 256> red{};
    std::array<float, 256> green{};
    std::array<float, 256> blue{};

    bool operator==(const Histogram&) const = default;

    // The histogram of a rendered image (working space), measured on a copy scaled to at most 640 pixels
    // on its long side (bilinear, no smoothing). When bins 1..254 are all empty (an image of pure black
    // and white), the heights are left as fractions of the pixel count. None for an empty image. Any
    // thread; parallel inside.
    static std::optional<Histogram> measure(const Image& image);
};

} // namespace lumivale
