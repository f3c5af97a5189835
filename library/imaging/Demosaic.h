#pragma once

#include "imaging/Image.h"

#include <array>
#include <functional>

namespace lumivale::imaging {

// The colours of a Bayer sensor's 2 x 2 tile (0 red, 1 green, 2 blue) at (row 0, column 0), (0, 1),
// (1, 0) and (1, 1); the tile repeats over the whole sensor.
using BayerPattern = std::array<int, 4>;

// Whether the pattern is a Bayer tile: two greens on one diagonal, red and blue on the other.
bool isBayerPattern(const BayerPattern& pattern);

// Fills out[0 .. x1 - x0) with the mosaic's samples x0 <= x < x1 of row y (always inside the mosaic).
// Called from several threads at once.
using MosaicReader = std::function<void(int y, int x0, int x1, float* out)>;

// Full colour from a Bayer mosaic of width x height samples, read through `read`, written to `rgb` as
// width x height interleaved RGB floats (row after row, no padding). Linear in, linear out: best on
// white-balanced values, which keep neutral greys neutral through the colour differences it works on.
//
// Edge-directed: for every pixel the local high-pass energy along rows and along columns (and, for red
// and blue, along both diagonals) decides how much each direction's estimate counts. Green at red and
// blue pixels comes from its two neighbours along each axis, each corrected by the ratio of a local
// low-pass of the mosaic between the pixel and that neighbour (so texture of the other colours carries
// over without zipper), weighted by the inverse of the gradients on each side. Red and blue follow as
// colour differences to green, first on the diagonals, then along the axes. Values at the mosaic's edge
// are read mirrored (keeping the pattern), so the border needs no special case. Results are clamped at
// 0 from below and unbounded above.
//
// Works in fixed tiles with overlapping aprons in parallel on the TBB scheduler: the same bytes for any
// thread count. False when the pattern is not a Bayer tile, a size is not positive, or the scratch
// memory is not there.
bool demosaicBayer(int width, int height, const BayerPattern& pattern, const MosaicReader& read, float* rgb);

// The pixels of `part` of that result only (part.width x part.height of them in `rgb`, row after row),
// the same values, from the tiles that part touches. False as above, or when part is not inside.
bool demosaicBayer(int width, int height, const BayerPattern& pattern, const MosaicReader& read, const Extent& part,
                   float* rgb);

} // namespace lumivale::imaging
