#pragma once

#include "imaging/Image.h"

#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <functional>

// Small images and comparisons for the tests of the spatial stages.
namespace lumivale::spatialtest {

// An RGBA image whose pixel (x, y) (counted from its first pixel) has colour fn(x, y, channel) and
// alpha 1.
inline Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn, int originX = 0,
                       int originY = 0) {
    Image image(Extent{originX, originY, width, height}, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.mutablePixel(x, y);
            for (int c = 0; c < 3; ++c) p[c] = fn(x, y, c);
            p[3] = 1.0f;
        }
    return image;
}

inline Image flatImage(int width, int height, float r, float g, float b) {
    return makeImage(width, height, [&](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
}

// No symmetry: rows, columns and channels all differ.
inline Image asymmetricImage(int width, int height) {
    return makeImage(width, height, [&](int x, int y, int c) {
        return float(0.3 + 0.004 * x + 0.002 * y + 0.05 * c + 0.1 * std::sin(0.9 * x * (c + 1) + 0.4 * y));
    });
}

inline bool sameBytes(const Image& a, const Image& b) {
    return a.extent() == b.extent() && a.channels() == b.channels() &&
           std::memcmp(a.data(), b.data(), a.floatCount() * sizeof(float)) == 0;
}

inline bool allFinite(const Image& image) {
    for (std::size_t i = 0; i < image.floatCount(); ++i)
        if (!std::isfinite(image.data()[i])) return false;
    return true;
}

// Mean and standard deviation of one channel over a rectangle of pixels.
struct Stats {
    double mean = 0, deviation = 0;
};
inline Stats channelStats(const Image& image, int channel, int x0, int y0, int x1, int y1) {
    double sum = 0, squares = 0;
    const double n = double(x1 - x0) * (y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double v = image.pixel(x, y)[channel];
            sum += v;
            squares += v * v;
        }
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(squares / n - mean * mean, 0.0))};
}

template <class F>
auto withThreads(int threads, const F& fn) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return fn();
}

} // namespace lumivale::spatialtest
