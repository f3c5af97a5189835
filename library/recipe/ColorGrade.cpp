/*
 * Decides when two colour grades count as equal, passing over settings that tint nothing while the
 * wheels are at rest.
 */
#include "recipe/ColorGrade.h"

namespace lumivale {

namespace {

bool wheelsAtRest(const ColorGrade& g) {
    return g.shadowAmount == 0 && g.highlightAmount == 0 && g.midAmount == 0 && g.globalAmount == 0;
}

} // namespace

bool ColorGrade::operator==(const ColorGrade& o) const {
    if (!(shadowLuminance == o.shadowLuminance && midLuminance == o.midLuminance &&
          highlightLuminance == o.highlightLuminance))
        return false;
    // With every wheel at amount 0 the hues, blending and balance tint nothing.
    if (wheelsAtRest(*this) && wheelsAtRest(o)) return true;
    // If just one side is at rest, the result is false here, because at least one amount must
    // differ.
    return shadowHue == o.shadowHue && shadowAmount == o.shadowAmount && highlightHue == o.highlightHue &&
           highlightAmount == o.highlightAmount && midHue == o.midHue && midAmount == o.midAmount &&
           balance == o.balance && globalHue == o.globalHue && globalAmount == o.globalAmount &&
           blending == o.blending;
}

} // namespace lumivale
