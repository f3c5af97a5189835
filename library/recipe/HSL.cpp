/*
 * Holds the mixer's fixed band tables, each built on first use and returned by reference, and
 * tests the slider lists against their defaults.
 */
#include "recipe/HSL.h"

#include <algorithm>

namespace lumivale {

const QStringList& HSL::bandNames() {
    static const QStringList names{QStringLiteral("Red"),    QStringLiteral("Orange"),
                                   QStringLiteral("Yellow"), QStringLiteral("Green"),
                                   QStringLiteral("Aqua"),   QStringLiteral("Blue"),
                                   QStringLiteral("Purple"), QStringLiteral("Magenta")};
    return names;
}

const std::array<double, HSL::bandCount>& HSL::bandHues() {
    // Must ascend from 0: bandWeights searches neighbouring pairs and closes the circle from the
    // last centre to 360.
    static const std::array<double, bandCount> hues{0, 30, 60, 120, 180, 240, 280, 320};
    return hues;
}

bool HSL::isNeutral() const {
    const auto zeros = [](const std::vector<double>& list) {
        // The length is tested too because all_of is true for an empty list.
        return list.size() == std::size_t(bandCount) &&
               std::all_of(list.begin(), list.end(), [](double v) { return v == 0; });
    };
    return zeros(hue) && zeros(saturation) && zeros(luminance);
}

} // namespace lumivale
