/*
 * Corrects colours near sampled ones and leaves the rest of the picture alone. pointColorStep
 * turns each usable point into a Correction, a mask selector with the operations worked out in
 * advance, so the row loop does no set-up. PointColors::run then adjusts a copy of the running row
 * for each correction and blends it back through that correction's mask.
 */
#include "render/PointColorStage.h"

#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"
#include "render/ColorRangeMask.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumivale::Renderer {

namespace {

// An empty optional means that the operation is skipped for this point.
struct Correction {
    ColorRangeSelector selector;
    std::optional<Matrix3> hueTurn;
    std::optional<float> saturation;
    std::optional<float> gain;
};

// NaN needs its own test because std::clamp would hand it back; infinities end at the limits.
double shift(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e4, 1e4); }

class PointColors : public PixelStep {
public:
    explicit PointColors(std::vector<Correction> corrections) : corrections_(std::move(corrections)) {}

    void run(const PixelRow& px) const override {
        const int n = px.count;
        float* s = px.scratch;
        // The stage's input colour, which every mask measures, as L*a*b*.
        float *l = s, *a = s + n, *b = s + 2 * n, *m = s + 3 * n;
        // With L*, a*, b* and the mask, these take seven of the eight scratch planes.
        float* adjusted[3] = {s + 4 * n, s + 5 * n, s + 6 * n};
        float* running[3] = {px.r, px.g, px.b};
        // Has to come before the loop, since each blend overwrites px.r, px.g and px.b.
        ColorRangeSelector::labRow(px.r, px.g, px.b, l, a, b, n);
        for (const Correction& c : corrections_) {
            c.selector.selectRow(l, a, b, m, n);
            // The operations work on a copy because the blend still needs the unadjusted running
            // colour.
            for (int k = 0; k < 3; ++k) std::copy_n(running[k], n, adjusted[k]);
            if (c.hueTurn) rows::matrix(*c.hueTurn, adjusted[0], adjusted[1], adjusted[2], n);
            if (c.saturation) rows::saturate(*c.saturation, adjusted[0], adjusted[1], adjusted[2], n);
            if (c.gain) rows::gain(*c.gain, adjusted[0], adjusted[1], adjusted[2], n);
            for (int k = 0; k < 3; ++k) rows::blendWhere(adjusted[k], m, running[k], n);
        }
    }

private:
    std::vector<Correction> corrections_;
};

} // namespace

std::shared_ptr<const PixelStep> pointColorStep(const std::vector<PointColor>& points) {
    std::vector<Correction> corrections;
    for (const PointColor& point : points) {
        if (point.sample.size() <= 2) continue;
        if (point.hue == 0 && point.saturation == 0 && point.luminance == 0) continue;
        // The negated test sends a NaN range to 0.7 as well. A range of 50 gives 35, and 400 is
        // capped to give 70.
        const double range = !(point.range > 1) ? 0.7 : std::min(point.range, 100.0) * 0.7;
        auto selector = ColorRangeSelector::make(point.sample, range);
        if (!selector) continue;
        Correction c{std::move(*selector), std::nullopt, std::nullopt, std::nullopt};
        // Hue 50 turns by 0.35 radians, saturation -100 gives the factor 0 and luminance 50 gives
        // 0.6 EV. A NaN shift passes the != 0 test and then counts as 0.
        if (point.hue != 0) c.hueTurn = imaging::hueRotation(shift(point.hue) / 100 * 0.7);
        if (point.saturation != 0) c.saturation = float(shift(point.saturation) / 100 + 1);
        if (point.luminance != 0) c.gain = imaging::exposureGain(shift(point.luminance) / 100 * 1.2);
        corrections.push_back(std::move(c));
    }
    if (corrections.empty()) return nullptr;
    return std::make_shared<PointColors>(std::move(corrections));
}

Image applyPointColors(const Image& image, const std::vector<PointColor>& points) {
    if (image.isEmpty() || points.empty()) return image;
    auto step = pointColorStep(points);
    return step ? runStep(image, std::move(step)) : image;
}

} // namespace lumivale::Renderer
