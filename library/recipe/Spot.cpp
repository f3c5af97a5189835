/*
 * Turns feather into edge hardness: feather 30 gives 0.7.
 */
#include "recipe/Spot.h"

#include <algorithm>

namespace lumivale {

double Spot::hardness() const {
    return feather <= 0 ? 1.0 : (100.0 - std::min(feather, 100.0)) / 100.0;
}

} // namespace lumivale
