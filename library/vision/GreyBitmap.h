#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <vector>

namespace lumivale {

// The image as an 8-bit grey bitmap, the way drawing it into a device-grey context gives it: each pixel's
// 8-bit sRGB codes weighted by the Rec.709 luminance weights and rounded (a one-channel image gives its
// own codes). Rows top-down, width bytes a row. Empty for an empty image. Parallel inside.
std::vector<std::uint8_t> greyBitmap(const Image& image);

} // namespace lumivale
