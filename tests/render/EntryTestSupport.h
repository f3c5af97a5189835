#pragma once

// Small image helpers for the render entry, geometry and post-crop effect tests.

#include "support/TestImages.h"

namespace lumivale::entrytest {

using testing::constantImage;
using testing::makeImage;
using testing::sameBytes;
using testing::withThreads;

// Every pixel tells where it came from: red = x, green = y, blue = 0.5, alpha 1.
inline Image coordinateImage(int width, int height) {
    return makeImage(width, height, [](int x, int y, int c) { return c == 0 ? float(x) : c == 1 ? float(y) : c == 2 ? 0.5f : 1.0f; });
}

} // namespace lumivale::entrytest
