#pragma once

#include "imaging/Image.h"

namespace lumivale {

// A rectangle in the image plane with fractional edges (x, y is the top-left corner; y grows down).
struct RectF {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    static RectF of(const Extent& e) { return {double(e.x), double(e.y), double(e.width), double(e.height)}; }
    bool operator==(const RectF&) const = default;
};

} // namespace lumivale
