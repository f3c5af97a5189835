#pragma once

#include "recipe/Tone.h"

#include <vector>

namespace lumivale::ToneCurve {

// The parametric tone curve of the contrast, whites and blacks sliders at x (0..1); result in 0..1.
double value(const Tone& tone, double x);

// The curve sampled at i / (count - 1), as a running maximum so it never decreases; empty for count 0,
// one sample at 0 for count 1.
std::vector<float> lut(const Tone& tone, int count);

// True when contrast, whites and blacks are all 0 (the curve is then the identity).
bool isIdentity(const Tone& tone);

} // namespace lumivale::ToneCurve
