#pragma once

// Small images and masks made in code for the tests of mask images and local adjustments.

#include "imaging/Image.h"
#include "recipe/Mask.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace lumivale::masktest {

// An RGBA image whose pixel (x, y) (counted from its first pixel) has colour fn(x, y, channel), alpha 1.
inline Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn) {
    Image image(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.mutablePixel(x, y);
            for (int c = 0; c < 3; ++c) p[c] = fn(x, y, c);
            p[3] = 1.0f;
        }
    return image;
}

inline Image greyImage(int width, int height, float v) {
    return makeImage(width, height, [v](int, int, int) { return v; });
}

// A one-channel plane holding fn(x, y).
inline Image makePlane(int width, int height, const std::function<float(int, int)>& fn) {
    Image image(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.mutablePixel(x, y)[0] = fn(x, y);
    return image;
}

// Colours that differ along both axes and between channels; values in about 0.05..0.95.
inline Image colourfulImage(int width, int height) {
    return makeImage(width, height, [](int x, int y, int c) {
        const double t = 0.5 + 0.45 * std::sin(0.37 * x * (c + 1) + 0.23 * y * (3 - c) + c);
        return float(t * t);
    });
}

inline float red(const Image& image, int x, int y) { return image.pixel(x, y)[0]; }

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

// Linear masks whose shape is uniform or split, for tests of how masks combine: the smooth band between
// the gradient's two points is kept a hair wide and off the pixel centres the tests read.
inline Mask allMask(bool white) {
    Mask m(QStringLiteral("linear"));
    m.x0 = 0.5;
    m.x1 = 0.5;
    m.y0 = white ? 10 : -10;
    m.y1 = white ? 11 : -9;
    return m;
}
// White on the left half, black on the right.
inline Mask leftMask() {
    Mask m(QStringLiteral("linear"));
    m.x0 = 0.49;
    m.x1 = 0.51;
    m.y0 = m.y1 = 0.5;
    return m;
}
inline Mask rightMask() {
    Mask m = leftMask();
    std::swap(m.x0, m.x1);
    return m;
}
// White on the top half, black on the bottom.
inline Mask topMask() {
    Mask m(QStringLiteral("linear"));
    m.x0 = m.x1 = 0.5;
    m.y0 = 0.49;
    m.y1 = 0.51;
    return m;
}

inline BrushStroke stroke(std::vector<double> points, double size = 0.02, double flow = 100, bool erase = false) {
    BrushStroke s;
    s.points = std::move(points);
    s.size = size;
    s.flow = flow;
    s.erase = erase;
    return s;
}

} // namespace lumivale::masktest
