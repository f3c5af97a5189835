#pragma once

#include "imaging/AffineTransform.h"
#include "imaging/Image.h"
#include "imaging/RectF.h"
#include "recipe/Geometry.h"
#include "render/GeometryMode.h"

#include <QSizeF>
#include <optional>

namespace lumivale::Renderer {

// The transform of the stretch, scale and offset sliders on a W x H frame at (0, 0), in plane
// coordinates (y grows down), and the part of the frame it still covers.
struct StretchTransform {
    AffineTransform transform;
    RectF visible;
    bool operator==(const StretchTransform&) const = default;
};

// How much the stretch slider widens (horizontal above 1, for a negative stretch) or heightens (vertical
// above 1, for a positive one) the photo: 1 + |stretch| / 200 on that side, 1 on the other; beyond
// +-100 as at +-100, not a number as 0.
struct StretchFactors {
    double horizontal = 1;
    double vertical = 1;
    bool operator==(const StretchFactors&) const = default;
};
StretchFactors stretchFactors(const Geometry& geometry);

// The zoom at which a frame of aspect ratio `aspect` (width / height), turned by `degrees`, still fills
// the unturned frame: 1 / (sin |angle| x max(aspect, 1 / aspect) + cos angle). An aspect that is not a
// positive finite number counts as square, an angle that is not finite as 0.
double straightenScale(double aspect, double degrees);

// The part of each side the upright warp keeps: 1 - 2 x (v + u), where the vertical and horizontal
// sliders each inset the frame by up to 22 percent a side (|value| / 100 x 0.22, held to 100; not a
// number as 0).
double uprightScale(const Geometry& geometry);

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

// When the geometry only crops (no turn, flip, upright, stretch, scale, offset or straighten): the pixels of
// a width x height adjusted image that applyGeometry keeps in `mode` (final or cropFrame), so a part of its
// result can be cut from the same part of that image. None for any other geometry, or when the kept
// pixels would reach past the image.
std::optional<Extent> croppedPart(const Geometry& geometry, int width, int height, GeometryMode mode);

// The size of the straightened frame for a source of that oriented size, before the crop and without
// snapping to whole pixels; (0, 0) when a side is not above 0.
QSizeF outputSize(const Geometry& geometry, double width, double height);

} // namespace lumivale::Renderer
