#pragma once

// Small image helpers for the render entry, geometry and post-crop effect tests.

#include "imaging/Image.h"

#include <tbb/global_control.h>

#include <cstring>
#include <functional>

namespace lumivale::entrytest {

// An RGBA image whose pixel (x, y) is fn(x, y, channel).
inline Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) image.mutablePixel(x, y)[c] = fn(x, y, c);
    return image;
}

inline Image constantImage(int width, int height, float r, float g, float b) {
    const float v[4] = {r, g, b, 1.0f};
    return makeImage(width, height, [&](int, int, int c) { return v[c]; });
}

// Every pixel tells where it came from: red = x, green = y, blue = 0.5, alpha 1.
inline Image coordinateImage(int width, int height) {
    return makeImage(width, height, [](int x, int y, int c) { return c == 0 ? float(x) : c == 1 ? float(y) : c == 2 ? 0.5f : 1.0f; });
}

inline bool sameBytes(const Image& a, const Image& b) {
    return a.extent() == b.extent() && a.channels() == b.channels() &&
           std::memcmp(a.data(), b.data(), a.floatCount() * sizeof(float)) == 0;
}

template <class F>
auto withThreads(int threads, const F& fn) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return fn();
}

} // namespace lumivale::entrytest
