#pragma once

namespace lumivale {

// Colour grading (recipe key "grade"); hues in degrees, set with the colour wheels together with amounts.
struct ColorGrade {
    double shadowHue = 220;
    double shadowAmount = 0;
    double highlightHue = 40;
    double highlightAmount = 0;
    double globalHue = 40;
    double globalAmount = 0;
    double blending = 50; // 0..100
    double midHue = 30;
    double midAmount = 0;
    double balance = 0; // -100..100
    double shadowLuminance = 0;
    double midLuminance = 0;
    double highlightLuminance = 0;

    // The luminances always count; hues, blending and balance count only while some amount is not 0.
    bool operator==(const ColorGrade& other) const;
};

} // namespace lumivale
