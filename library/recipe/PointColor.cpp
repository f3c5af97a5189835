/*
 * Gives a point colour made by either constructor a new id, counts it as active only with a sample
 * and some shift, and compares two of them by all six fields.
 */
#include "recipe/PointColor.h"

#include "recipe/TextCompare.h"
#include "support/Uuid.h"

namespace lumivale {

PointColor::PointColor() : id(newUuid()) {}

PointColor::PointColor(std::vector<double> picked) : id(newUuid()), sample(std::move(picked)) {}

bool PointColor::isActive() const {
    return sample.size() >= 3 && (hue != 0 || saturation != 0 || luminance != 0);
}

bool PointColor::operator==(const PointColor& o) const {
    return sameText(id, o.id) && sample == o.sample && hue == o.hue && saturation == o.saturation &&
           luminance == o.luminance && range == o.range;
}

} // namespace lumivale
