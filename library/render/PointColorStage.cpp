#include "render/PointColorStage.h"

#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"
#include "render/ColorRangeMask.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumivale::Renderer {

namespace {

struct Correction {
    ColorRangeSelector selector;
    std::optional<Matrix3> hueTurn;
    std::optional<float> saturation;
    std::optional<float> gain;
};

double shift(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e4, 1e4); }

class PointColors : public PixelStep {
public:
    explicit PointColors(std::vector<Correction> corrections) : corrections_(std::move(corrections)) {}

    void run(float* px, int count, int, int, float*) const override {
        for (int i = 0; i < count; ++i, px += 4) {
            // The stage's input colour, which every mask measures.
            const auto lab = ColorRangeSelector::lab(px[0], px[1], px[2]);
            for (const Correction& c : corrections_) {
                const float m = c.selector.select(lab);
                if (!(m > 0)) continue;
                float a[3] = {px[0], px[1], px[2]};
                if (c.hueTurn) c.hueTurn->apply(a[0], a[1], a[2]);
                if (c.saturation) {
                    const float y = imaging::luminance(a[0], a[1], a[2]);
                    for (float& v : a) v = y + (v - y) * *c.saturation;
                }
                if (c.gain)
                    for (float& v : a) v *= *c.gain;
                for (int k = 0; k < 3; ++k) px[k] += (a[k] - px[k]) * std::min(m, 1.0f);
            }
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
        const double range = !(point.range > 1) ? 0.7 : std::min(point.range, 100.0) * 0.7;
        auto selector = ColorRangeSelector::make(point.sample, range);
        if (!selector) continue;
        Correction c{std::move(*selector), std::nullopt, std::nullopt, std::nullopt};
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
