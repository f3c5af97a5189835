#pragma once

#include "imaging/Image.h"
#include "recipe/Mask.h"

#include <optional>

namespace lumivale::Renderer {

// Long side of every brush raster, in pixels, whatever the render size.
inline constexpr int brushRasterSize = 1536;

// The brush strokes of a mask drawn into a grey raster of brushRasterSize pixels on its long side with the
// given width / height aspect ratio: black ground, round caps and joins, each stroke composited over the
// earlier ones with its flow as opacity (paint white, erase black). With `support`, every paint stroke is
// drawn at full strength and only full-flow erase strokes are drawn: the area the strokes may reach.
// Returns a one-channel plane at (0, 0) with values 0..1, or none for a mask without strokes, an aspect
// that is not positive, or a raster that cannot be made.
//
// Rasters are kept in a process-wide cache of 12 entries keyed by the mask's id (plus "#support"), reused
// while the strokes are equal and the aspect is within 0.0001; the least recently stored entry goes first.
// Safe from any thread: one lock is held for the whole look-up, drawing and storing.
std::optional<Image> rasterizeBrush(const Mask& mask, bool support, double aspect);

} // namespace lumivale::Renderer
