#pragma once

#include "imaging/Image.h"
#include "imaging/PointF.h"

#include <array>

namespace lumivale::imaging {

using Rgba = std::array<float, 4>;

// Every pixel of `extent` set to `color` (a one-channel image takes its red). The platform's endless
// constant colour, cut to an extent. Empty or oversized extents give an empty image.
Image constantColor(const Extent& extent, const Rgba& color, int channels = 4);

// The platform's radial gradient over `extent`, evaluated at pixel centres (plane coordinates): inner
// colour within radius0 of `centre`, outer colour beyond radius1, linear in the distance between.
// radius1 below radius0 reverses the ramp; equal radii give a hard edge (inner up to and including the
// radius). Non-finite parameters give an empty image.
Image radialGradient(const Extent& extent, PointF centre, double radius0, double radius1, const Rgba& inner,
                     const Rgba& outer, int channels = 4);

// The platform's smooth linear gradient: `from` colour on point0's side, `to` colour beyond point1, and a
// smoothstep (3t^2 - 2t^3) between them along the line point0-point1, constant across it. Coincident points
// give the `from` colour everywhere. Non-finite parameters give an empty image.
Image smoothLinearGradient(const Extent& extent, PointF point0, PointF point1, const Rgba& from, const Rgba& to,
                           int channels = 4);

} // namespace lumivale::imaging
