#pragma once

#include "imaging/ColorCurves.h"
#include "recipe/Curves.h"
#include "recipe/EditRecipe.h"

#include <QByteArray>
#include <optional>

namespace lumivale::Renderer {

// The tone-curve table: `count` entries (held to 2 .. 65536) of red, green and blue Float32 values
// (native byte order) that combine the parametric curve of contrast, whites and blacks, the region
// sliders and the master and channel point curves. None when there is nothing to do: contrast, whites
// and blacks exactly 0 and the curves at their defaults. Slider values that are not numbers count as 0
// in the maths. Pure; safe from any thread.
std::optional<QByteArray> curveData(const Curves& curves, int count, double contrast, double whites, double blacks);

// The chain's tone-curve stage as curves to apply in Display P3: the recipe's table of 512 entries, or
// none when the stage is skipped.
std::optional<ColorCurves> toneCurve(const EditRecipe& recipe);

} // namespace lumivale::Renderer
