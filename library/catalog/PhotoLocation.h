#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace lumivale::PhotoLocation {

// The GPS position of an image file as (latitude, longitude) in decimal degrees, north and east positive;
// none when the file has no valid position (missing, out of range, or exactly 0, 0). Never fails; safe on
// any thread.
std::optional<std::pair<double, double>> read(const QString& path);
// The same from the properties readImageProperties gives.
std::optional<std::pair<double, double>> fromProperties(const QVariantMap& properties);

} // namespace lumivale::PhotoLocation
