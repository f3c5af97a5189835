/*
 * Supplies the shared whole-frame rectangle and pulls other rectangles inside the frame.
 */
#include "recipe/CropRect.h"

#include <algorithm>

namespace lumivale {

const CropRect& CropRect::full() {
    static const CropRect rect{0, 0, 1, 1};
    return rect;
}

CropRect CropRect::clamped() const {
    // The size comes first because the origin's limit depends on it: x 0.9 with width 0.3 becomes
    // 0.7.
    const double w = std::min(1.0, std::max(0.02, width));
    const double h = std::min(1.0, std::max(0.02, height));
    double cx = std::max(x, 0.0);
    if (cx > 1 - w) cx = 1 - w;
    double cy = std::max(y, 0.0);
    if (cy > 1 - h) cy = 1 - h;
    return {cx, cy, w, h};
}

} // namespace lumivale
