#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace lumivale {

// The guide lines the crop overlay draws. The raw values are the picker's labels and the stored setting.
enum class CropGuide { thirds, golden, grid, diagonals, none };

QString rawValue(CropGuide guide);
// Exact match only (case included).
std::optional<CropGuide> cropGuideFromRaw(const QString& raw);
// Every case, in picker order.
QList<CropGuide> allCropGuides();

inline std::size_t qHash(CropGuide guide, std::size_t seed = 0) { return std::hash<int>()(int(guide)) ^ seed; }

} // namespace lumivale
