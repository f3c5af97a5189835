#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lumivale::SkyMask {

// The sky of a small copy of a photo (at most 320 pixels): bright pixels grown from the top row through
// smooth steps of brightness and colour; then everything not reachable from the bottom row without
// crossing sky (clouds, birds and wires inside the sky among it) is selected, blurred by 1.2 pixels.
// A one-channel image of the bitmap's size, 1 selecting. None for a bitmap under 9 pixels on a side, no
// bright top row, at most 2 % sky, or a bottom row that is all sky.
std::optional<Image> make(const Image& bitmap);

// Otsu's threshold of a 256-bin histogram: the first bin with the largest between-class value; 128 when
// no bin splits the pixels.
int otsuThreshold(const std::array<std::uint32_t, 256>& histogram);

} // namespace lumivale::SkyMask
