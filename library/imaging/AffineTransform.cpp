/*
 * Builds, composes and inverts plane transforms and maps rectangles through them, returning new
 * values and leaving the operands unchanged.
 */
#include "imaging/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

AffineTransform AffineTransform::rotation(double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
}

// Order matters: scaling by 2 then moving by 3 takes x = 5 to 13, the other order to 16.
AffineTransform AffineTransform::then(const AffineTransform& n) const {
    return {n.a * a + n.c * b,       n.b * a + n.d * b,       n.a * c + n.c * d,
            n.b * c + n.d * d,       n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
}

bool AffineTransform::isFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
           std::isfinite(ty);
}

std::optional<AffineTransform> AffineTransform::inverted() const {
    const double det = a * d - b * c;
    // The limit is absolute: a uniform scale of 1e-7 has determinant 1e-14 and gives none. Finite
    // entries can still overflow the determinant, hence its own check.
    if (!isFinite() || !std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return AffineTransform{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

RectF AffineTransform::mapRect(const RectF& r) const {
    const double xs[4] = {r.x, r.maxX(), r.x, r.maxX()};
    const double ys[4] = {r.y, r.y, r.maxY(), r.maxY()};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Under rotation or a flip any corner can be the extreme one, so all four are mapped, the
    // first seeding the bounds.
    for (int i = 0; i < 4; ++i) {
        double px, py;
        apply(xs[i], ys[i], px, py);
        if (i == 0) {
            minX = maxX = px;
            minY = maxY = py;
        } else {
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace lumivale
