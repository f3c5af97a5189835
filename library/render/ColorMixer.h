#pragma once

#include "imaging/ColorCube.h"
#include "recipe/HSL.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace lumivale::Renderer {

// The colour-mixer cube for dimension 32 (HSLMath::cube bytes: 32^3 RGBA Float32 cells, red fastest) of
// the three band lists. Lists are read as eight bands: missing bands count as 0, extra values are
// ignored, values that are not numbers count as 0. The last result is kept process-wide (one entry, under
// cubeCacheLock), so the same lists on the next render cost nothing; the bytes returned then share the
// kept buffer. Safe from any thread.
QByteArray hslCubeData(const std::vector<double>& hue, const std::vector<double>& saturation,
                       const std::vector<double>& luminance);

// The same cube ready to apply in Display P3; null when the stage is skipped (each list exactly eight
// zeros). Shares the process-wide entry.
std::shared_ptr<const ColorCube> colorMixerCube(const HSL& hsl);

} // namespace lumivale::Renderer
