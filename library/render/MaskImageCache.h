#pragma once

#include "imaging/Image.h"
#include "recipe/Mask.h"

#include <cstdint>
#include <optional>

namespace lumivale::Renderer {

class MaskBase;

// A fingerprint of an image's extent, channels and every pixel's bits: equal images give equal
// fingerprints, and different ones practically never do. Parallel; the same value for any thread count.
std::uint64_t imageFingerprint(const Image& image);

// combineMasks through a process-wide cache of recent mask images, so that a render whose photo and mask
// shapes are unchanged (a local slider being dragged, another stage's setting changing further down)
// reuses its masks instead of building them again. An image is reused only for the same base pixels
// (by fingerprint), the same extent, the same fields of the mask and its sub-masks that shape the mask
// (the sliders are not among them), and for AI kinds the very same stored AI image of the source. The
// cache holds at most 256 MB of mask images and drops the least recently used first. Safe from any thread:
// one lock guards look-ups and stores, and masks are built outside it.
std::optional<Image> combineMasksCached(const Mask& mask, MaskBase& base);

} // namespace lumivale::Renderer
