#pragma once

#include "recipe/CropRect.h"
#include "recipe/Geometry.h"

namespace lumivale::Renderer {

// The crop for `after` when a geometry change from `before` reshaped the frame of a photo of that
// displayed width and height: the crop keeps the shape its aspect key asks for ("original" is the photo's
// own, turned with odd quarter turns), its size relative to the largest crop of that shape and its centre,
// pushed back inside the frame. "free", unreadable keys and every doubtful size give after's crop as it is.
CropRect refitCrop(const Geometry& before, const Geometry& after, double width, double height);

} // namespace lumivale::Renderer
