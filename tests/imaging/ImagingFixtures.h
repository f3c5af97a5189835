#pragma once

#include "imaging/Image.h"

#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace lumivale::testing {

// An RGBA image whose pixel (x, y) (counted from its first pixel) is fn(x, y, channel).
inline Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn, int channels = 4,
                       int originX = 0, int originY = 0) {
    Image image(Extent{originX, originY, width, height}, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) image.mutablePixel(x, y)[c] = fn(x, y, c);
    return image;
}

inline Image constantImage(int width, int height, float r, float g, float b, float a = 1.0f) {
    const float v[4] = {r, g, b, a};
    return makeImage(width, height, [&](int, int, int c) { return v[c]; });
}

// No symmetry at all: rows and columns differ, channels differ, so a flip or transpose shows.
inline Image asymmetricImage(int width, int height, int channels = 4) {
    return makeImage(
        width, height,
        [&](int x, int y, int c) {
            return float(0.013 * x + 0.031 * y * y / double(height) + 0.1 * c + 0.2 * std::sin(0.7 * x * (c + 1) + 0.3 * y));
        },
        channels);
}

inline double maxAbsDiff(const Image& a, const Image& b) {
    if (a.extent() != b.extent() || a.channels() != b.channels()) return INFINITY;
    double worst = 0;
    for (std::size_t i = 0; i < a.floatCount(); ++i) worst = std::max(worst, std::fabs(double(a.data()[i]) - b.data()[i]));
    return worst;
}

inline bool sameBytes(const Image& a, const Image& b) {
    return a.extent() == b.extent() && a.channels() == b.channels() &&
           std::memcmp(a.data(), b.data(), a.floatCount() * sizeof(float)) == 0;
}

// Runs fn with TBB limited to `threads` threads.
template <class F>
auto withThreads(int threads, const F& fn) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return fn();
}

} // namespace lumivale::testing
