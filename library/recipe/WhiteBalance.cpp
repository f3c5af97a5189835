/*
 * Applies the sliders to the as-shot values and then limits them: temperature 100 on 5000 K gives
 * about 11487 K.
 */
#include "recipe/WhiteBalance.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

double WhiteBalance::kelvin(double asShotKelvin) const {
    return std::min(25000.0, std::max(2000.0, asShotKelvin * std::pow(2.0, temperature / 100.0 * 1.2)));
}

double WhiteBalance::tintValue(double asShotTint) const {
    return std::min(150.0, std::max(-150.0, asShotTint + 1.5 * tint));
}

} // namespace lumivale
