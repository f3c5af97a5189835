#pragma once

#include "support/TestImages.h"

#include <cmath>

namespace lumivale::testing {

// No symmetry at all: rows and columns differ, channels differ, so a flip or transpose shows.
inline Image asymmetricImage(int width, int height, int channels = 4) {
    return makeImage(
        width, height,
        [&](int x, int y, int c) {
            return float(0.013 * x + 0.031 * y * y / double(height) + 0.1 * c + 0.2 * std::sin(0.7 * x * (c + 1) + 0.3 * y));
        },
        channels);
}

} // namespace lumivale::testing
