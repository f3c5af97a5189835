/*
 * Builds a per-pixel step that tints and brightens tonal zones and then tints the whole picture.
 * The costly part, the power functions of the zone masks, is done once in colorGradeStep(), which
 * stores each mask as a table beside its tint and gain. For each row run() then computes the
 * luminance once, looks up every zone's mask from it and blends that zone into the running
 * channels; the global tint comes last.
 */
#include "render/ColorGrading.h"

#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"
#include "recipe/HSLMath.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace lumivale::Renderer {

namespace {

constexpr int tableSize = 1024;

// Infinities become +-1e6, so the fmod and the products that follow stay finite.
double finite(double v, double fallback = 0.0) { return std::isnan(v) ? fallback : std::clamp(v, -1e6, 1e6); }

// Per-channel factors (and offsets) that push a colour towards a hue, keeping its mean.
struct Tint {
    std::array<float, 3> scale = {1, 1, 1};
    std::array<float, 3> bias = {0, 0, 0};
};

// The differences rgb[c] - mu sum to zero, so the three factors average 1. For rgb of 1, 0, 0, an
// amount of 100 and a strength of 0.55, red gets about 1.37 and the other two about 0.82. The
// bias, at a twentieth of the push, also tints black, which a factor alone leaves at 0.
Tint tintOf(double hue, double amount, double strength, bool withBias) {
    double h = std::fmod(finite(hue), 360.0);
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 here.
    if (h < 0) h += 360;
    h /= 360;
    const double rgb[3] = {HSLMath::hueToRGB(0, 1, h + 1.0 / 3), HSLMath::hueToRGB(0, 1, h),
                           HSLMath::hueToRGB(0, 1, h - 1.0 / 3)};
    const double mu = (rgb[0] + rgb[1] + rgb[2]) / 3;
    const double a = finite(amount) / 100 * strength;
    Tint t;
    for (int c = 0; c < 3; ++c) {
        t.scale[std::size_t(c)] = float(1 + a * (rgb[c] - mu));
        if (withBias) t.bias[std::size_t(c)] = float(0.05 * a * (rgb[c] - mu));
    }
    return t;
}

constexpr int zoneTableSize = tableSize;

// Entry i holds value(i / 1023), which matches the scale of tableSize - 1 that run() passes to the
// lookup. The clamp is needed for the midtones curve, which goes below 0 away from its peak.
template <class F>
std::vector<float> zoneTable(const F& value) {
    std::vector<float> table(tableSize);
    for (int i = 0; i < tableSize; ++i) {
        const double x = double(i) / (tableSize - 1);
        table[std::size_t(i)] = float(std::clamp(value(x), 0.0, 1.0));
    }
    return table;
}

struct Zone {
    std::vector<float> mask;  // over the luminance 0..1
    Tint tint;
    float gain = 1;
};

class ColorGradeStep : public PixelStep {
public:
    ColorGradeStep(std::vector<Zone> zones, std::optional<Tint> global)
        : zones_(std::move(zones)), global_(global) {}

    void run(const PixelRow& px) const override {
        // Scratch must hold at least 5 * count floats: three input planes, the luminance and the
        // current mask.
        const int n = px.count;
        // The stage's input, which every zone tints and measures.
        float* input[3] = {px.scratch, px.scratch + n, px.scratch + 2 * n};
        float* y = px.scratch + 3 * n;
        float* m = px.scratch + 4 * n;
        float* running[3] = {px.r, px.g, px.b};
        // The running channels are overwritten zone by zone, so the input is copied first;
        // otherwise a later zone would tint and measure an already graded colour.
        for (int c = 0; c < 3; ++c) std::copy_n(running[c], n, input[c]);
        rows::luminance(input[0], input[1], input[2], y, n);
        for (const Zone& zone : zones_) {
            rows::lookup(zone.mask.data(), zoneTableSize, float(zoneTableSize - 1), y, m, n);
            for (int c = 0; c < 3; ++c)
                rows::blendScaled(input[c], m, zone.gain * zone.tint.scale[std::size_t(c)], zone.tint.bias[std::size_t(c)],
                          running[c], n);
        }
        if (global_) rows::scale(global_->scale.data(), px.r, px.g, px.b, n);
    }

private:
    std::vector<Zone> zones_;
    std::optional<Tint> global_;
};

// Gives the zone's brightness factor: -50 becomes -0.5 EV, and values beyond +-100 are held to +-1
// EV. Zero and NaN leave the brightness alone.
float zoneGain(double luminance) {
    if (luminance == 0 || std::isnan(luminance)) return 1.0f;
    const double ev = luminance <= -100 ? -1.0 : std::min(luminance, 100.0) / 100;
    return imaging::exposureGain(ev);
}

} // namespace

std::shared_ptr<const PixelStep> colorGradeStep(const ColorGrade& g) {
    if (g.shadowAmount == 0 && g.highlightAmount == 0 && g.midAmount == 0 && g.globalAmount == 0 &&
        g.shadowLuminance == 0 && g.midLuminance == 0 && g.highlightLuminance == 0)
        return nullptr;
    // Blending 0..100 becomes a half-width of 0..0.5; the fallback of 50 gives 0.25.
    const double b = std::clamp(finite(g.blending, 50), 0.0, 100.0) * 0.5 / 100;
    // Balance 100 moves the pivot from 0.5 to 0.2, and -100 moves it to 0.8.
    const double piv = finite(g.balance) / -100 * 0.3 + 0.5;

    std::vector<Zone> zones;
    if (g.shadowAmount != 0 || g.shadowLuminance != 0) {
        double e = piv + b;
        // Balance is not held to +-100, so the edge is bounded here; e is a divisor below and must
        // stay above 0.
        if (e <= 0.1) e = 0.1;
        if (e > 1) e = 1;
        // The mask is 1 at black and falls to 0 where the gamma-encoded luminance reaches e, which
        // is 0.75 with blending 50 and balance 0.
        zones.push_back({zoneTable([e](double x) {
                             const double v = std::clamp(std::pow(x, 1 / 2.2) / e, 0.0, 1.0);
                             return 1 - v * v * (3 - 2 * v);
                         }),
                         tintOf(g.shadowHue, g.shadowAmount, 0.55, true), zoneGain(g.shadowLuminance)});
    }
    if (g.highlightAmount != 0 || g.highlightLuminance != 0) {
        // The upper bound of 0.9 keeps the divisor 1 - e at 0.1 or more. With blending 50 and
        // balance 0 the mask rises from 0 at 0.25 to 1 at white.
        const double e = std::clamp(piv - b, 0.0, 0.9);
        zones.push_back({zoneTable([e](double x) {
                             const double v = std::clamp((std::pow(x, 1 / 2.2) - e) / (1 - e), 0.0, 1.0);
                             return v * v * (3 - 2 * v);
                         }),
                         tintOf(g.highlightHue, g.highlightAmount, 0.55, false), zoneGain(g.highlightLuminance)});
    }
    if (g.midAmount != 0 || g.midLuminance != 0) {
        // A parabola that peaks at the pivot and reaches 0 at 0.34 to either side. With a pivot of
        // 0.5 the peak lies at a luminance of about 0.035, since 0.5 is raised to 4.84.
        zones.push_back({zoneTable([piv](double x) {
                             const double d = (std::pow(x, 1 / 4.84) - piv) / 0.34;
                             return 1 - d * d;
                         }),
                         tintOf(g.midHue, g.midAmount, 0.55, false), zoneGain(g.midLuminance)});
    }
    std::optional<Tint> global;
    if (g.globalAmount != 0) global = tintOf(g.globalHue, g.globalAmount, 0.4, false);
    if (zones.empty() && !global) return nullptr;
    return std::make_shared<ColorGradeStep>(std::move(zones), global);
}

Image applyColorGrade(const Image& image, const ColorGrade& grade) {
    auto step = colorGradeStep(grade);
    return step ? runStep(image, std::move(step)) : image;
}

} // namespace lumivale::Renderer
