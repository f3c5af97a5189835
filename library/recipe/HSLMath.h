#pragma once

#include <QByteArray>
#include <array>
#include <vector>

namespace lumivale::HSLMath {

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB&) const = default;
};

// Weights of the eight colour-mixer bands for a hue in degrees: linear between the two neighbouring band
// centres, summing to 1. Hues outside 0..360 are wrapped into it first.
std::array<double, 8> bandWeights(double hue);

// One colour through the colour mixer: hue, saturation and luminance lists of the HSL part (missing bands
// count as 0). Greys come back unchanged.
RGB adjust(double r, double g, double b, const std::vector<double>& hue,
           const std::vector<double>& saturation, const std::vector<double>& luminance);

// One RGB component of the HSL-to-RGB conversion.
double hueToRGB(double p, double q, double t);

// The colour cube of the mixer: n^3 entries of four native 32-bit floats (RGBA, alpha 1), red varying
// fastest, then green, then blue. Empty for n below 2 or above 256.
QByteArray cube(const std::vector<double>& hue, const std::vector<double>& saturation,
                const std::vector<double>& luminance, int n);

} // namespace lumivale::HSLMath
