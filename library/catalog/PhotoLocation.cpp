/*
 * Turns an image's GPS properties into a signed position. The path version reads the properties
 * and passes them on, so both entry points apply the same rules, and a half-present position
 * counts as none.
 */
#include "catalog/PhotoLocation.h"

#include "catalog/ImagePropertyValues.h"
#include "imageio/ImageProperties.h"

#include <cmath>

namespace lumivale::PhotoLocation {

using namespace ImagePropertyValues;

std::optional<std::pair<double, double>> read(const QString& path) { return fromProperties(readImageProperties(path)); }

std::optional<std::pair<double, double>> fromProperties(const QVariantMap& properties) {
    const auto gps = dictionary(properties, QStringLiteral("{GPS}"));
    if (!gps) return std::nullopt;
    auto latitude = doubleValue(*gps, QStringLiteral("Latitude"));
    auto longitude = doubleValue(*gps, QStringLiteral("Longitude"));
    if (!latitude || !longitude) return std::nullopt;
    // Taking the absolute value first keeps an already negative number negative: 33.9 and -33.9
    // with "S" both give -33.9. Without "S" or "W" the stored sign stands.
    if (textValue(*gps, QStringLiteral("LatitudeRef")) == QStringLiteral("S")) *latitude = -std::abs(*latitude);
    if (textValue(*gps, QStringLiteral("LongitudeRef")) == QStringLiteral("W")) *longitude = -std::abs(*longitude);
    // NaN fails these comparisons and so counts as invalid.
    const bool valid = std::abs(*latitude) <= 90.0 && std::abs(*longitude) <= 180.0 &&
                       !(*latitude == 0.0 && *longitude == 0.0);
    if (!valid) return std::nullopt;
    return std::pair{*latitude, *longitude};
}

} // namespace lumivale::PhotoLocation
