#pragma once

#include "imaging/RectF.h"

#include <optional>

namespace lumivale {

// A plane transform x' = a x + c y + tx, y' = b x + d y + ty, in image-plane coordinates (y grows down).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Rotation by `radians` about the origin; with y growing down a positive angle turns clockwise
    // on screen.
    static AffineTransform rotation(double radians);

    void apply(double x, double y, double& outX, double& outY) const {
        outX = a * x + c * y + tx;
        outY = b * x + d * y + ty;
    }
    // This transform followed by `next`.
    AffineTransform then(const AffineTransform& next) const;
    // The inverse, or none when the transform is singular or not finite.
    std::optional<AffineTransform> inverted() const;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool isFinite() const;
    // Bounding box of the rectangle's four transformed corners.
    RectF mapRect(const RectF& r) const;
    bool operator==(const AffineTransform&) const = default;
};

} // namespace lumivale
