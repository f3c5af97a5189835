#pragma once

#include "imaging/Image.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

// The platform's compositing operators and blend modes. "input" is drawn onto "background".
enum class BlendMode {
    sourceOver,  // input + background x (1 - input alpha), all four channels (premultiplied)
    multiply,    // input x background, all four channels
    addition,    // input + background, all four channels
    maximum,     // per-channel maximum, all four channels
    minimum,     // per-channel minimum, all four channels
    screen,      // colour: i + b - i b; alpha: background's
    overlay,     // colour: hard light with the roles swapped (2 i b below b = 0.5); alpha: background's
    softLight,   // colour: the W3C soft light of input over background; alpha: background's
    subtract,    // colour: background - input; alpha: background's
    divide,      // colour: background / input (0 where input is 0); alpha: background's
    difference,  // colour: |background - input|; alpha: background's
};

namespace imaging {

// Results are kept finite and within the half-float range the platform computes in.
inline float limitValue(float v) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -65504.0f, 65504.0f);
}

namespace detail {
inline float softLight(float i, float b) {
    if (i <= 0.5f) return b - (1 - 2 * i) * b * (1 - b);
    const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * i - 1) * (d - b);
}
inline float hardLight(float i, float b) { return i <= 0.5f ? 2 * i * b : 1 - 2 * (1 - i) * (1 - b); }
} // namespace detail

// One pixel of a blend: out = mode(in, bg), four channels each.
inline void blendPixel(BlendMode mode, const float* in, const float* bg, float* out) {
    switch (mode) {
    case BlendMode::sourceOver:
        for (int c = 0; c < 4; ++c) out[c] = in[c] + bg[c] * (1 - in[3]);
        break;
    case BlendMode::multiply:
        for (int c = 0; c < 4; ++c) out[c] = in[c] * bg[c];
        break;
    case BlendMode::addition:
        for (int c = 0; c < 4; ++c) out[c] = in[c] + bg[c];
        break;
    case BlendMode::maximum:
        for (int c = 0; c < 4; ++c) out[c] = std::max(in[c], bg[c]);
        return;
    case BlendMode::minimum:
        for (int c = 0; c < 4; ++c) out[c] = std::min(in[c], bg[c]);
        return;
    case BlendMode::screen:
        for (int c = 0; c < 3; ++c) out[c] = in[c] + bg[c] - in[c] * bg[c];
        out[3] = bg[3];
        break;
    case BlendMode::overlay:
        for (int c = 0; c < 3; ++c) out[c] = detail::hardLight(bg[c], in[c]);
        out[3] = bg[3];
        break;
    case BlendMode::softLight:
        for (int c = 0; c < 3; ++c) out[c] = detail::softLight(in[c], bg[c]);
        out[3] = bg[3];
        break;
    case BlendMode::subtract:
        for (int c = 0; c < 3; ++c) out[c] = bg[c] - in[c];
        out[3] = bg[3];
        break;
    case BlendMode::divide:
        for (int c = 0; c < 3; ++c) out[c] = in[c] == 0.0f ? 0.0f : bg[c] / in[c];
        out[3] = bg[3];
        break;
    case BlendMode::difference:
        for (int c = 0; c < 3; ++c) out[c] = std::fabs(bg[c] - in[c]);
        out[3] = bg[3];
        return;
    }
    for (int c = 0; c < 4; ++c) out[c] = limitValue(out[c]);
}

// Mixes adjusted over base through a mask value: base + (adjusted - base) x m, m clamped to 0..1
// (NaN counts as 0); all four channels.
inline void maskPixel(const float* adjusted, const float* base, float m, float* out) {
    m = m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f;
    for (int c = 0; c < 4; ++c) out[c] = base[c] + (adjusted[c] - base[c]) * m;
}

// Blends `input` onto `background` over the background's extent; where the input has no pixel it counts
// as transparent black (0, 0, 0, 0). A one-channel operand is read as grey (v, v, v, 1); the result has
// the background's channel count (a one-channel result keeps red). Results are limited to +-65504 and
// NaN becomes 0, so a division by a tiny value cannot leave infinities. Parallel over row bands.
Image blend(BlendMode mode, const Image& input, const Image& background);

// The platform's blend with a (red) mask: out = base + (adjusted - base) x mask, the mask's red (or only)
// channel clamped to 0..1, over the base's extent. Where the adjusted image or the mask has no pixel,
// the base shows. All four channels are mixed.
Image blendWithMask(const Image& adjusted, const Image& base, const Image& mask);

} // namespace imaging
} // namespace lumivale
