#pragma once

// Small images made in code for the tests of the adjustment chain and its stages.

#include "support/TestImages.h"

#include <cmath>

namespace lumivale::chaintest {

using testing::allFinite;
using testing::colourfulImage;
using testing::constantImage;
using testing::makeImage;
using testing::maxAbsDiff;
using testing::sameBytes;
using testing::withThreads;

// Left half dark, right half bright: one vertical edge at width / 2.
inline Image edgeImage(int width, int height, float dark = 0.1f, float bright = 0.6f) {
    return makeImage(width, height, [&](int x, int, int c) { return c == 3 ? 1.0f : (x < width / 2 ? dark : bright); });
}

inline const float* at(const Image& image, int x, int y) { return image.pixel(x, y); }

// Linear grey whose CIE L* is `lightness`.
inline float greyOfLightness(double lightness) {
    const double f = (lightness + 16) / 116;
    return float(lightness > 8 ? f * f * f : lightness / 903.3);
}

// sRGB encoding of a linear value.
inline double srgbEncoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

} // namespace lumivale::chaintest
