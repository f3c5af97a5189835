#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumivale {

// The crop overlay's guide lines; the raw values are stored in the settings.
enum class CropGuide { thirds, golden, grid, diagonals, none };

QString rawValue(CropGuide guide);
std::optional<CropGuide> cropGuideFromRaw(const QString& raw);
QList<CropGuide> allCropGuides();

} // namespace lumivale
