/*
 * Supplies the identity point list and turns the four region sliders into one smooth offset built
 * from overlapping bell-shaped bumps.
 */
#include "recipe/Curves.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

const std::vector<CurvePoint>& Curves::identityPoints() {
    static const std::vector<CurvePoint> points{{0, 0}, {1, 1}};
    return points;
}

bool Curves::hasRegions() const {
    return regionShadows != 0 || regionDarks != 0 || regionLights != 0 || regionHighlights != 0;
}

double Curves::regionOffset(double x) const {
    const auto bump = [x](double centre) {
        const double d = (x - centre) / 0.17;
        return std::exp(-d * d);
    };
    // With only regionShadows at 100, x = 0.125 gives a bump of 1 and a taper of 0.75, so the
    // offset is 0.105.
    const double sum = regionShadows * bump(0.125) + regionDarks * bump(0.375) + regionLights * bump(0.625) +
                       regionHighlights * bump(0.875);
    // The tapers pin both ends of the curve.
    return sum / 100.0 * 0.14 * std::min(6.0 * x, 1.0) * std::min(6.0 * (1.0 - x), 1.0);
}

} // namespace lumivale
