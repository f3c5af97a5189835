#pragma once

#include "imaging/AffineTransform.h"
#include "imaging/Image.h"
#include "imaging/RectF.h"
#include "recipe/Geometry.h"
#include "render/GeometryMode.h"

#include <QSizeF>

namespace lumivale::Renderer {

// The transform of the stretch, scale and offset sliders on a W x H frame at (0, 0), in plane
// coordinates (y grows down), and the part of the frame it still covers.
struct StretchTransform {
    AffineTransform transform;
    RectF visible;
    bool operator==(const StretchTransform&) const = default;
};

// The zoom of the stretch and scale sliders: scale only zooms in (up to 1.5); a stretch may zoom out to
// 1 / (1 + |stretch| / 200).
double stretchScale(const Geometry& geometry);

// Stretch about the frame's centre (negative widens, positive makes taller), the zoom, then the offsets
// (a quarter of the frame at 100; positive offsetX moves the picture right, positive offsetY down).
// Neutral sliders or a frame without area give the identity and the whole frame.
StretchTransform stretchTransform(const Geometry& geometry, double width, double height);

// Turns the adjusted image into its final frame: quarter turns, flips, upright, stretch/scale/offsets,
// straighten, and (mode final) the crop, in that order. cropFrame stops at the straightened frame; the
// uncropped mode is the render's business (it never reaches here) and behaves like cropFrame. The result
// starts at (0, 0) and always exists when the input does. Turns, flips and crops copy pixels exactly;
// the upright warp and the stretch-and-straighten resampling are bilinear, the latter in one pass over the
// output only. Safe from any thread.
Image applyGeometry(const Image& image, const Geometry& geometry, GeometryMode mode);

// The size of the straightened frame for a source of that oriented size, before the crop and without
// snapping to whole pixels; (0, 0) when a side is not above 0.
QSizeF outputSize(const Geometry& geometry, double width, double height);

} // namespace lumivale::Renderer
