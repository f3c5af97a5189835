#pragma once

// Small images and masks made in code for the tests of mask images and local adjustments.

#include "recipe/Mask.h"
#include "support/TestImages.h"

#include <functional>
#include <utility>
#include <vector>

namespace lumivale::masktest {

using testing::colourfulImage;
using testing::maxAbsDiff;
using testing::opaqueImage;
using testing::sameBytes;

inline Image greyImage(int width, int height, float v) { return testing::constantImage(width, height, v, v, v); }

// A one-channel plane holding fn(x, y).
inline Image makePlane(int width, int height, const std::function<float(int, int)>& fn) {
    Image image(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.mutablePixel(x, y)[0] = fn(x, y);
    return image;
}

inline float red(const Image& image, int x, int y) { return image.pixel(x, y)[0]; }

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
