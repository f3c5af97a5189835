#pragma once

#include "imaging/ColorSpace.h"
#include "imaging/Image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivale {

// The platform's colour matrix: each output channel is the dot product of the input (r, g, b, a) with
// that channel's vector, plus its bias. The defaults are the identity.
struct ColorMatrix {
    std::array<float, 4> r = {1, 0, 0, 0};
    std::array<float, 4> g = {0, 1, 0, 0};
    std::array<float, 4> b = {0, 0, 1, 0};
    std::array<float, 4> a = {0, 0, 0, 1};
    std::array<float, 4> bias = {0, 0, 0, 0};

    // Multiplies the colour channels by `s`, alpha kept.
    static ColorMatrix scaleRGB(float s) {
        ColorMatrix m;
        m.r[0] = m.g[1] = m.b[2] = s;
        return m;
    }
    void apply(float* px) const {
        const float in[4] = {px[0], px[1], px[2], px[3]};
        auto dot = [&](const std::array<float, 4>& v) { return v[0] * in[0] + v[1] * in[1] + v[2] * in[2] + v[3] * in[3]; };
        px[0] = dot(r) + bias[0];
        px[1] = dot(g) + bias[1];
        px[2] = dot(b) + bias[2];
        px[3] = dot(a) + bias[3];
    }
    bool operator==(const ColorMatrix&) const = default;
};

// The platform's colour controls, in this order: saturation mixes each pixel between its luminance
// (0) and its colour (1), extrapolating above 1; brightness is added; contrast scales about 0.5. Alpha
// unchanged. The defaults are neutral.
struct ColorControls {
    float saturation = 1;
    float brightness = 0;
    float contrast = 1;

    void apply(float* px) const {
        const float y = imaging::luminance(px[0], px[1], px[2]);
        for (int c = 0; c < 3; ++c) {
            float v = y + (px[c] - y) * saturation + brightness;
            px[c] = (v - 0.5f) * contrast + 0.5f;
        }
    }
};

// The platform's vibrance: a saturation change weighted towards the less saturated colours. With
// s = (max - min) / max of the colour (0 for grey or black, 1 for pure hues), the colour moves from its
// luminance by the factor 1 + amount x (1 - s); amount -1 .. 1 (clamped), 0 neutral. Alpha unchanged.
struct Vibrance {
    float amount = 0;

    void apply(float* px) const {
        const float k = std::clamp(amount, -1.0f, 1.0f);
        const float hi = std::max({px[0], px[1], px[2]}), lo = std::min({px[0], px[1], px[2]});
        const float s = hi > 1e-6f ? std::clamp((hi - lo) / hi, 0.0f, 1.0f) : 0.0f;
        const float factor = 1 + k * (1 - s);
        const float y = imaging::luminance(px[0], px[1], px[2]);
        for (int c = 0; c < 3; ++c) px[c] = y + (px[c] - y) * factor;
    }
};

// A colour temperature in kelvin with a tint: the tint moves the white point across the Planckian locus
// by tint / 3000 in CIE 1960 uv, positive towards green, negative towards magenta.
struct Neutral {
    double temperature = 6500;
    double tint = 0;
};

namespace imaging {

// Each colour channel times 2^ev (ev limited to +-64; not a number counts as 0). Alpha unchanged.
inline float exposureGain(double ev) {
    if (std::isnan(ev)) return 1.0f;
    return float(std::exp2(std::clamp(ev, -64.0, 64.0)));
}
Image exposureAdjust(const Image& image, double ev);

Image colorMatrix(const Image& image, const ColorMatrix& matrix);
Image colorControls(const Image& image, const ColorControls& controls);
Image vibrance(const Image& image, double amount);
// The colour channels through a 3 x 3 matrix; alpha unchanged.
Image applyMatrix(const Image& image, const Matrix3& matrix);

// Each colour channel raised to `power`, mirrored for negatives (sign(v) |v|^power); alpha unchanged.
// A power that is not a positive finite number returns the image unchanged.
Image gammaAdjust(const Image& image, double power);
// Each channel (alpha too) clamped into [minimum, maximum]; NaN becomes the minimum.
Image colorClamp(const Image& image, const std::array<float, 4>& minimum, const std::array<float, 4>& maximum);
// 1 - value on the colour channels; alpha unchanged.
Image colorInvert(const Image& image);
// Every colour channel set to min(r, g, b) or max(r, g, b); alpha unchanged.
Image minimumComponent(const Image& image);
Image maximumComponent(const Image& image);

// The platform's hue adjust: the colour rotated by `radians` about the grey axis, luminance kept
// (the W3C hue-rotate matrix with Rec.709 weights). Greys do not change; +pi and -pi agree.
Matrix3 hueRotation(double radians);
Image hueAdjust(const Image& image, double radians);

// The platform's temperature and tint: a chromatic adaptation (Bradford, in XYZ) that moves the white
// point of `neutral` to the white point of `target`, so a pixel that was white becomes the target's
// white. Temperatures are limited to 1000 .. 25000 K and tints to +-150. Equal neutrals give the identity.
Matrix3 temperatureAndTintMatrix(const Neutral& neutral, const Neutral& target);
Image temperatureAndTint(const Image& image, const Neutral& neutral, const Neutral& target);

// CIE L*a*b* (D65 white) of a working-space (linear sRGB) colour.
std::array<float, 3> linearSRGBToLab(float r, float g, float b);
// CIE 1994 colour difference (graphic-arts weights), `reference` giving the chroma the weights use.
float deltaE94(const std::array<float, 3>& lab, const std::array<float, 3>& referenceLab);
// The platform's Lab Delta E: a one-channel plane over the image's extent holding deltaE94 of each
// pixel against the reference colour (working-space linear RGB). About 0 .. 100, not clamped.
Image labDeltaE(const Image& image, const std::array<float, 3>& referenceRGB);
// Against a reference image pixel by pixel (its pixel at the same plane position; where it has none,
// the difference is taken against black).
Image labDeltaE(const Image& image, const Image& reference);

} // namespace imaging
} // namespace lumivale
