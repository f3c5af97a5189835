#include "render/ColorAdjustStage.h"

#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumivale::Renderer {

namespace {

class ColorAdjustStep : public PixelStep {
public:
    ColorAdjustStep(bool monochrome, std::optional<Vibrance> vibrance, std::optional<float> saturation)
        : monochrome_(monochrome), vibrance_(vibrance), saturation_(saturation) {}

    void run(float* px, int count, int, int, float*) const override {
        for (int i = 0; i < count; ++i, px += 4) {
            if (monochrome_) px[0] = px[1] = px[2] = imaging::luminance(px[0], px[1], px[2]);
            if (vibrance_) vibrance_->apply(px);
            if (saturation_) {
                const float y = imaging::luminance(px[0], px[1], px[2]);
                const float s = *saturation_;
                px[0] = y + (px[0] - y) * s;
                px[1] = y + (px[1] - y) * s;
                px[2] = y + (px[2] - y) * s;
            }
        }
    }

private:
    bool monochrome_;
    std::optional<Vibrance> vibrance_;
    std::optional<float> saturation_;
};

float finite(double v, double limit) { return std::isnan(v) ? 0.0f : float(std::clamp(v, -limit, limit)); }

} // namespace

std::shared_ptr<const PixelStep> colorAdjustStep(const ColorAdjust& color) {
    std::optional<Vibrance> vibrance;
    std::optional<float> saturation;
    if (color.vibrance != 0) vibrance = Vibrance{finite(color.vibrance, 100) / 100};
    if (color.saturation != 0) saturation = 1 + finite(color.saturation, 1e4) / 100;
    if (!color.monochrome && !vibrance && !saturation) return nullptr;
    return std::make_shared<ColorAdjustStep>(color.monochrome, vibrance, saturation);
}

} // namespace lumivale::Renderer
