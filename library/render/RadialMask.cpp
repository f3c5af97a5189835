/*
 * Draws a soft-edged ellipse by measuring how far each pixel centre lies from (cx, cy) in units of
 * the semi-axes, which puts the outer edge at distance 1. A circle is the case of two equal
 * semi-axes.
 */
#include "render/RadialMask.h"

#include "imaging/Parallel.h"

#include <algorithm>

namespace lumivale::Renderer {

Image radialMask(const Extent& extent, double cx, double cy, double radius, double innerFraction) {
    return radialMask(extent, cx, cy, radius, radius, innerFraction);
}

Image radialMask(const Extent& extent, double cx, double cy, double radiusX, double radiusY, double innerFraction) {
    // An infinite innerFraction may pass, since the clamp below makes it 0 or 1; NaN would survive
    // the clamp.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radiusX) || !std::isfinite(radiusY) ||
        std::isnan(innerFraction) || !(radiusX > 0) || !(radiusY > 0))
        return {};
    Image out = Image::uninitialized(extent, 1);
    if (out.isEmpty()) return {};
    const double inner = std::clamp(innerFraction, 0.0, 1.0);
    const double kx = 1.0 / radiusX, ky = 1.0 / radiusY;
    imaging::parallelRows(extent.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = out.mutableRow(y);
            const double v = (double(extent.y) + y + 0.5 - cy) * ky;
            for (int x = 0; x < extent.width; ++x) {
                // With extent.x = 10, x = 2, cx = 10 and radiusX = 5, u is 0.5.
                const double u = (double(extent.x) + x + 0.5 - cx) * kx;
                row[x] = radialMaskValue(std::sqrt(u * u + v * v), inner, 1.0);
            }
        }
    });
    return out;
}

} // namespace lumivale::Renderer
