#pragma once

#include <QString>
#include <optional>

namespace lumivale {

// The numbers of a slider row: its read-out, the text a typed value starts from and how typed text is
// read, the arrow-key step, and where the knob stands. Pure functions, so they are tested without widgets.
struct SliderMath {
    // A value held within lo...hi; a zero-width range gives lo.
    static double clamp(double value, double lo, double hi);
    // "+0.50", "−1.25" (U+2212), "0.00" for −0.004: the shown value, a sign only where the range goes below
    // zero or the value is negative, and the unit.
    static QString readout(double value, double lo, double hi, int decimals, const QString& unit);
    // The text a field starts with: the shown value with an ASCII minus, no plus and no unit.
    static QString typedText(double value, int decimals);
    // The number typed text reads as, C locale: U+2212 and "-" are minus, "+" is dropped, "," is the point,
    // spaces and tabs at both ends are trimmed; none for anything else, a not-a-number included. A number
    // too large for a double reads as an infinity of its sign.
    static std::optional<double> parse(const QString& typed);
    // The value a commit writes: the typed number held within lo...hi (an infinity lands on the nearer
    // end), or none when the text does not read.
    static std::optional<double> committed(const QString& typed, double lo, double hi);
    // The arrow-key step: 5 × 10^−decimals, or for whole numbers the range's two-hundredth, at least 1.
    static double nudgeStep(int decimals, double lo, double hi);

    // Slider geometry in points. The knob's travel, at least 1.
    static double travel(double width, double knobWidth);
    // Where x lies in lo...hi, 0...1; 0 for a zero-width range.
    static double fraction(double x, double lo, double hi);
    // The grab offset of a drag starting at startX: kept when the press lands on the knob, else 0.
    static double grabOffset(double startX, double knobCentre, double knobWidth);
    // The value under the pointer during a drag.
    static double dragValue(double pointerX, double grabOffset, double width, double knobWidth, double lo, double hi);
    // The accessibility step: a hundredth of the range.
    static double accessibilityStep(double lo, double hi);
};

} // namespace lumivale
