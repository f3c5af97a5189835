#pragma once

#include <QStringList>
#include <array>
#include <vector>

namespace lumivale {

// The colour mixer: one hue, saturation and luminance value per band, bands in the order of bandNames.
// Lists read from JSON always hold bandCount values; a list of another length set in code is kept as it
// is (and compares unequal to the default); readers treat missing bands as 0.
struct HSL {
    static constexpr int bandCount = 8;
    // "Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"
    static const QStringList& bandNames();
    // Centre hues of the bands in degrees: 0, 30, 60, 120, 180, 240, 280, 320.
    static const std::array<double, bandCount>& bandHues();

    std::vector<double> hue = std::vector<double>(bandCount, 0.0); // -100..100 each
    std::vector<double> saturation = std::vector<double>(bandCount, 0.0);
    std::vector<double> luminance = std::vector<double>(bandCount, 0.0);

    // True when all three lists are exactly bandCount zeros.
    bool isNeutral() const;

    bool operator==(const HSL&) const = default;
};

} // namespace lumivale
