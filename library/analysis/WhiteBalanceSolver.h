#pragma once

#include "imaging/Image.h"
#include "render/SampleColor.h"

#include <functional>
#include <optional>

namespace lumivale::WhiteBalanceSolver {

// The white-balance slider values (temperature, tint), each a whole number from -99 to 99.
struct Balance {
    double temperature = 0;
    double tint = 0;
    bool operator==(const Balance&) const = default;
};

// The colour of the reference area rendered with trial slider values (temperature, tint, -100..100), or
// none when it cannot be measured.
using SampleOperation = std::function<std::optional<SampledColor>(double temperature, double tint)>;

// The mean working-space colour (linear light, unclamped) of the square of half side 0.006 of the longer
// side around (x, y) (fractions from the left and top, held to 0..1), or of the whole image when either
// coordinate is absent. None for an empty image. Any thread.
std::optional<SampledColor> averageColor(const Image& image, std::optional<double> x, std::optional<double> y);

// The temperature and tint that make the sample neutral: bisection over -100..100, temperature (red
// against blue), then tint (the mean of red and blue against green), then both again from their full
// ranges; 33 samples, the first at (0, 0). Assumes red minus blue grows with temperature and the mean of
// red and blue minus green grows with tint. None as soon as a sample gives none.
std::optional<Balance> solve(const SampleOperation& sample);

} // namespace lumivale::WhiteBalanceSolver
