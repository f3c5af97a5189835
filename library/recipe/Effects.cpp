#include "recipe/Effects.h"

namespace lumivale {

bool Effects::operator==(const Effects& o) const {
    if (!(clarity == o.clarity && vignette == o.vignette && texture == o.texture && grain == o.grain &&
          dehaze == o.dehaze))
        return false;
    // Shape sliders of an effect that is off change nothing.
    if (vignette != 0 &&
        !(vignetteMidpoint == o.vignetteMidpoint && vignetteFeather == o.vignetteFeather &&
          vignetteRoundness == o.vignetteRoundness && vignetteHighlights == o.vignetteHighlights))
        return false;
    return grain == 0 || (grainSize == o.grainSize && grainRoughness == o.grainRoughness);
}

} // namespace lumivale
