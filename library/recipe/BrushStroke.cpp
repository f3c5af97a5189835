/*
 * Turns a brush stroke's percentage flow into a fraction, floored at 0.01.
 */
#include "recipe/BrushStroke.h"

#include <algorithm>

namespace lumivale {

double BrushStroke::flowFraction() const {
    return flow <= 1 ? 0.01 : std::min(flow, 100.0) / 100.0;
}

} // namespace lumivale
