/*
 * Turns crop guides into their label text and back; allCropGuides gives both the picker's order
 * and the candidates for the reverse lookup.
 */
#include "model/CropGuide.h"

namespace lumivale {

QString rawValue(CropGuide guide) {
    switch (guide) {
    case CropGuide::thirds: return QStringLiteral("Thirds");
    case CropGuide::golden: return QStringLiteral("Golden ratio");
    case CropGuide::grid: return QStringLiteral("Grid");
    case CropGuide::diagonals: return QStringLiteral("Diagonals");
    case CropGuide::none: return QStringLiteral("None");
    }
    // Reached only by a value outside the enum, which then gives a null string.
    return {};
}

std::optional<CropGuide> cropGuideFromRaw(const QString& raw) {
    for (CropGuide guide : allCropGuides())
        if (rawValue(guide) == raw) return guide;
    return std::nullopt;
}

QList<CropGuide> allCropGuides() {
    return {CropGuide::thirds, CropGuide::golden, CropGuide::grid, CropGuide::diagonals, CropGuide::none};
}

} // namespace lumivale
