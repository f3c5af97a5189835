/*
 * Bends a 0..1 value by whites and blacks first and contrast second; single values and the sampled
 * table share the same formula.
 */
#include "recipe/ToneCurve.h"

#include <algorithm>

namespace lumivale::ToneCurve {

namespace {

// Steps 1 to 3 of the curve, before the final clamp.
double unclamped(const Tone& tone, double x) {
    const double c = tone.contrast / 100.0;
    const double w = tone.whites / 100.0;
    const double k = tone.blacks / 100.0;
    double f = x + 0.2 * w * x * x + 0.12 * k * (1 - x) * (1 - x);
    // The contrast curve below expects 0..1, so the whites and blacks shift is limited first.
    f = std::clamp(f, 0.0, 1.0);
    if (c > 0) {
        const double s = f < 0.5 ? 2 * f * f : 1 - 2 * (1 - f) * (1 - f);
        // Moves 60 % of the way to the S curve at contrast 100: f 0.25 has s 0.125 and becomes
        // 0.175.
        f = f + (s - f) * c * 0.6;
    } else if (c < 0) {
        f = f + (0.5 - f) * (-c) * 0.4;
    }
    return f;
}

double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
} // NaN passes through as NaN

} // namespace

double value(const Tone& tone, double x) {
    return clamp01(unclamped(tone, x));
}

std::vector<float> lut(const Tone& tone, int count) {
    std::vector<float> table;
    if (count <= 0) return table;
    table.reserve(std::size_t(count));
    double running = 0;
    for (int i = 0; i < count; ++i) {
        const double x = count == 1 ? 0.0 : double(i) / double(count - 1);
        const double v = clamp01(unclamped(tone, x));
        // A NaN sample fails this test, so the table repeats the last good value.
        if (v > running) running = v;
        table.push_back(float(running));
    }
    return table;
}

bool isIdentity(const Tone& tone) {
    return tone.contrast == 0 && tone.whites == 0 && tone.blacks == 0;
}

} // namespace lumivale::ToneCurve
