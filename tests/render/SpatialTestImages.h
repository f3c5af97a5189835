#pragma once

#include "support/TestImages.h"

#include <algorithm>
#include <cmath>

// Small images and comparisons for the tests of the spatial stages.
namespace lumivale::spatialtest {

using testing::allFinite;
using testing::constantImage;
using testing::opaqueImage;
using testing::sameBytes;
using testing::withThreads;

// No symmetry: rows, columns and channels all differ.
inline Image asymmetricImage(int width, int height) {
    return opaqueImage(width, height, [&](int x, int y, int c) {
        return float(0.3 + 0.004 * x + 0.002 * y + 0.05 * c + 0.1 * std::sin(0.9 * x * (c + 1) + 0.4 * y));
    });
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

} // namespace lumivale::spatialtest
