/*
 * Asks HorizonDetector for the tilt and passes it through reported(), which applies the limit and
 * rounding without needing an image.
 */
#include "analysis/HorizonFinder.h"

#include "vision/HorizonDetector.h"

#include <cmath>

namespace lumivale::HorizonFinder {

std::optional<double> reported(std::optional<double> degrees) {
    if (!degrees || !(std::fabs(*degrees) < 20)) return std::nullopt;
    return std::round(*degrees * 10) / 10;
}

std::optional<double> angle(const Image& image) { return reported(HorizonDetector::angle(image)); }

} // namespace lumivale::HorizonFinder
