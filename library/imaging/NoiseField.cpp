/*
 * Fills an extent with random RGBA pixels in parallel row bands. A pixel depends only on its
 * absolute position and the seed, so overlapping extents of one seed agree where they meet.
 */
#include "imaging/NoiseField.h"

#include "imaging/Parallel.h"

namespace lumivale::imaging {

Image noiseField(const Extent& extent, std::uint64_t seed) {
    Image out = Image::uninitialized(extent, 4);
    if (out.isEmpty()) return {};
    parallelRows(extent.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = out.mutableRow(y);
            for (int x = 0; x < extent.width; ++x)
                noisePixel(std::int64_t(extent.x) + x, std::int64_t(extent.y) + y, seed, row + 4 * std::size_t(x));
        }
    });
    return out;
}

} // namespace lumivale::imaging
