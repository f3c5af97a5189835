#pragma once

namespace lumivale {

// Vibrance, saturation and black and white (recipe key "color").
struct ColorAdjust {
    double vibrance = 0;   // -100..100
    double saturation = 0; // -100..100
    bool monochrome = false;

    bool operator==(const ColorAdjust&) const = default;
};

} // namespace lumivale
