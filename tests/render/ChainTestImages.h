#pragma once

// Small images made in code for the tests of the adjustment chain and its stages.

#include "imaging/Image.h"

#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace lumivale::chaintest {

// An image whose pixel (x, y) (counted from its first pixel) holds fn(x, y, channel).
inline Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn, int channels = 4,
                       int originX = 0, int originY = 0) {
    Image image(Extent{originX, originY, width, height}, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) image.mutablePixel(x, y)[c] = fn(x, y, c);
    return image;
}

inline Image solid(int width, int height, float r, float g, float b, float a = 1.0f) {
    const float v[4] = {r, g, b, a};
    return makeImage(width, height, [&](int, int, int c) { return v[c]; });
}

// Colours that differ along both axes and between channels, alpha 1; values in about 0.05..0.95.
inline Image colourfulImage(int width, int height) {
    return makeImage(width, height, [&](int x, int y, int c) {
        if (c == 3) return 1.0f;
        const double t = 0.5 + 0.45 * std::sin(0.37 * x * (c + 1) + 0.23 * y * (3 - c) + c);
        return float(t * t);
    });
}

// Left half dark, right half bright: one vertical edge at width / 2.
inline Image edgeImage(int width, int height, float dark = 0.1f, float bright = 0.6f) {
    return makeImage(width, height, [&](int x, int, int c) { return c == 3 ? 1.0f : (x < width / 2 ? dark : bright); });
}

inline const float* at(const Image& image, int x, int y) { return image.pixel(x, y); }

inline double maxAbsDiff(const Image& a, const Image& b) {
    if (a.extent() != b.extent() || a.channels() != b.channels()) return INFINITY;
    double worst = 0;
    for (std::size_t i = 0; i < a.floatCount(); ++i)
        worst = std::max(worst, std::fabs(double(a.data()[i]) - double(b.data()[i])));
    return worst;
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

// Runs fn with TBB limited to `threads` threads.
template <class F>
auto withThreads(int threads, const F& fn) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return fn();
}

// Linear grey whose CIE L* is `lightness`.
inline float greyOfLightness(double lightness) {
    const double f = (lightness + 16) / 116;
    return float(lightness > 8 ? f * f * f : lightness / 903.3);
}

// sRGB encoding of a linear value.
inline double srgbEncoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

} // namespace lumivale::chaintest
