/*
 * Carries a line's slope through the geometry's stretch, using the ratio of the factors from
 * stretchFactors.
 */
#include "render/LevelAngle.h"

#include "render/GeometryStage.h"

#include <cmath>
#include <numbers>

namespace lumivale::Renderer {

double levelAngle(const Geometry& geometry, double degrees) {
    const StretchFactors f = stretchFactors(geometry);
    const double ratio = f.vertical / f.horizontal;
    if (ratio == 1 || !(std::fabs(degrees) < 90)) return degrees;
    const double radians = degrees * std::numbers::pi / 180.0;
    // 45 degrees with a ratio of 2 gives about 63.4.
    return std::atan(std::tan(radians) * ratio) * 180.0 / std::numbers::pi;
}

} // namespace lumivale::Renderer
