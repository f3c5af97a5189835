#pragma once

#include "imaging/Image.h"

#include <cstdint>

namespace lumivale::imaging {

namespace detail {
inline std::uint64_t mix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace detail

// The four uniform values of pixel (x, y) of the endless random field for `seed`, each in (0, 1) with
// 16-bit resolution. A pure function of its arguments: the same field on every call and every thread,
// and pixels any distance apart (a shift of (517, 517), say) are unrelated.
inline void noisePixel(std::int64_t x, std::int64_t y, std::uint64_t seed, float out[4]) {
    const std::uint64_t h =
        detail::mix64(detail::mix64(detail::mix64(seed) ^ std::uint64_t(x)) ^ (std::uint64_t(y) * 0xD6E8FEB86659FD93ull));
    for (int c = 0; c < 4; ++c) out[c] = (float((h >> (16 * c)) & 0xffff) + 0.5f) * (1.0f / 65536.0f);
}

// The random field of `seed` over `extent` (absolute pixel positions), RGBA, four independent uniform
// values per pixel as noisePixel gives them; the platform's random generator cut to an extent. Parallel;
// the bytes never depend on the thread count. An extent over Image::maxPixels gives an empty image.
Image noiseField(const Extent& extent, std::uint64_t seed = 0);

} // namespace lumivale::imaging
