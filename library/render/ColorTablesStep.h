#pragma once

#include "imaging/ColorCube.h"
#include "imaging/ColorCurves.h"
#include "render/PixelPass.h"

#include <memory>
#include <optional>

namespace lumivale::Renderer {

// The tone curve and then the colour-mixer cube, both working in Display P3, as one per-pixel step. The
// pixel is converted into Display P3 once, through the curve's columns and the cube, and back once: the
// same as converting back and forth between the two, without the rounding of a round trip. Null when
// there is neither. Alpha unchanged.
std::shared_ptr<const PixelStep> colorTablesStep(std::optional<ColorCurves> curves,
                                                 std::shared_ptr<const ColorCube> cube);

} // namespace lumivale::Renderer
