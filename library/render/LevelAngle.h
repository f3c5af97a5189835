#pragma once

#include "recipe/Geometry.h"

namespace lumivale::Renderer {

// The straighten angle that levels a line measured at `degrees` on the unstretched photo once the
// geometry's stretch has reshaped it: atan(tan angle x vertical / horizontal stretch factor). Without a
// stretch, or for angles of 90 degrees or more either way, the angle itself.
double levelAngle(const Geometry& geometry, double degrees);

} // namespace lumivale::Renderer
