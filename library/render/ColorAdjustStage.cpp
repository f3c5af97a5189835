/*
 * Turns the colour settings into one step that rewrites a row's red, green and blue in place.
 * colorAdjustStep() leaves neutral settings unset, so run() only has to test which ones are
 * present.
 */
#include "render/ColorAdjustStage.h"

#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumivale::Renderer {

namespace {

class ColorAdjustStep : public PixelStep {
public:
    ColorAdjustStep(bool monochrome, std::optional<float> vibrance, std::optional<float> saturation)
        : monochrome_(monochrome), vibrance_(vibrance), saturation_(saturation) {}

    void run(const PixelRow& px) const override {
        // The order matters: each call works on what the one before left, so after monochrome the
        // other two see grey.
        if (monochrome_) rows::monochrome(px.r, px.g, px.b, px.count);
        if (vibrance_) rows::vibrance(*vibrance_, px.r, px.g, px.b, px.count);
        if (saturation_) rows::saturate(*saturation_, px.r, px.g, px.b, px.count);
    }

private:
    bool monochrome_;
    std::optional<float> vibrance_;
    std::optional<float> saturation_;
};

// NaN is tested first because std::clamp would let it through.
float finite(double v, double limit) { return std::isnan(v) ? 0.0f : float(std::clamp(v, -limit, limit)); }

} // namespace

std::shared_ptr<const PixelStep> colorAdjustStep(const ColorAdjust& color) {
    std::optional<float> vibrance;
    std::optional<float> saturation;
    if (color.vibrance != 0) vibrance = finite(color.vibrance, 100) / 100;
    // -100 gives a factor of 0 and 50 gives 1.5; NaN passes the test against 0 and ends as a
    // factor of 1.
    if (color.saturation != 0) saturation = 1 + finite(color.saturation, 1e4) / 100;
    if (!color.monochrome && !vibrance && !saturation) return nullptr;
    return std::make_shared<ColorAdjustStep>(color.monochrome, vibrance, saturation);
}

} // namespace lumivale::Renderer
