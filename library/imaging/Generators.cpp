/*
 * Renders constant colours and gradients by reducing each one to a weight per pixel. Each
 * generator returns an empty image if a parameter is not finite, then gives fill two colours and a
 * function from plane coordinates to a weight, where 0 yields the first colour and 1 the second.
 * fill allocates the image and evaluates that function row by row in parallel, so the function
 * must not depend on the order of calls.
 */
#include "imaging/Generators.h"

#include "imaging/Parallel.h"

#include <cmath>

namespace lumivale::imaging {

namespace {

// Fills each pixel with the colour lerp(a, b, t(x, y)) where t is given at plane pixel centres.
template <class T>
Image fill(const Extent& extent, int channels, const Rgba& a, const Rgba& b, const T& t) {
    Image out = Image::uninitialized(extent, channels);
    if (out.isEmpty()) return {};
    parallelRows(extent.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = out.mutableRow(y);
            // Adding in double avoids int overflow and ties the pattern to the plane: with
            // extent.y = -2, row 0 samples y = -1.5.
            const double py = double(extent.y) + y + 0.5;
            for (int x = 0; x < extent.width; ++x) {
                const float k = t(double(extent.x) + x + 0.5, py);
                if (channels == 4) {
                    for (int c = 0; c < 4; ++c) row[4 * x + c] = a[c] + (b[c] - a[c]) * k;
                } else {
                    row[x] = a[0] + (b[0] - a[0]) * k;
                }
            }
        }
    });
    return out;
}

bool finite(const Rgba& c) {
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
}

} // namespace

Image constantColor(const Extent& extent, const Rgba& color, int channels) {
    if (!finite(color)) return {};
    return fill(extent, channels, color, color, [](double, double) { return 0.0f; });
}

Image radialGradient(const Extent& extent, PointF centre, double radius0, double radius1, const Rgba& inner,
                     const Rgba& outer, int channels) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius0) || !std::isfinite(radius1) ||
        !finite(inner) || !finite(outer))
        return {};
    const double span = radius1 - radius0;
    return fill(extent, channels, inner, outer, [&](double x, double y) {
        const double d = std::hypot(x - centre.x, y - centre.y);
        // A zero span would divide by zero below. A negative one works: radii 10 and 4 at distance
        // 7 give -3 / -6 = 0.5.
        if (span == 0.0) return d <= radius0 ? 0.0f : 1.0f;
        const double t = (d - radius0) / span;
        return float(t < 0 ? 0 : t > 1 ? 1 : t);
    });
}

Image smoothLinearGradient(const Extent& extent, PointF p0, PointF p1, const Rgba& from, const Rgba& to,
                           int channels) {
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y) ||
        !finite(from) || !finite(to))
        return {};
    const double dx = p1.x - p0.x, dy = p1.y - p0.y, len2 = dx * dx + dy * dy;
    return fill(extent, channels, from, to, [&](double x, double y) {
        if (!(len2 > 0)) return 0.0f;
        // Projects the pixel onto the line as a fraction of its length. From (0, 0) to (4, 0), x =
        // 1 gives t = 0.25, which the smoothstep turns into 0.15625.
        double t = ((x - p0.x) * dx + (y - p0.y) * dy) / len2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        return float(t * t * (3 - 2 * t));
    });
}

} // namespace lumivale::imaging
