#pragma once

#include "imaging/AffineTransform.h"
#include "imaging/Homography.h"
#include "imaging/Image.h"
#include "imaging/RectF.h"

#include <array>

namespace lumivale::imaging {

// What a warp reads where it samples outside its source image.
enum class EdgeMode {
    transparent,  // transparent black (0, 0, 0, 0): edges fade out over half a pixel, as on the platform
    clamp,        // the nearest edge pixel, the image extended without end
};

enum class Sampling {
    linear,   // bilinear between the four nearest pixel centres
    nearest,  // the pixel that contains the sample point
};

// Snaps a rectangle to whole pixels: x0 = ceil(minX - 0.001), y0 = ceil(minY - 0.001),
// x1 = floor(maxX + 0.001), y1 = floor(maxY + 0.001); sizes never below 0, so an edge within 0.001 of a
// whole pixel snaps to it and a partly covered pixel is dropped. Non-finite input gives an empty extent.
Extent snapToPixels(const RectF& rect);

// The smallest whole-pixel extent that contains the rectangle (edges within 1e-6 of a whole pixel
// count as on it). Non-finite input gives an empty extent.
Extent enclosingPixels(const RectF& rect);

// The part of the image inside `rect` (their intersection), same pixels; an empty intersection gives
// an empty image. An image already inside `rect` is returned as it is (no copy).
Image crop(const Image& image, const Extent& rect);

// The image extended without end by repeating its edge pixels, cut to `rect`: the platform's "clamped to
// extent, then cropped". `rect` may lie partly or wholly outside the image. Empty image: empty result.
Image extendEdges(const Image& image, const Extent& rect);

// The image moved so that its extent starts at (0, 0); pixels untouched.
Image moveToOrigin(Image image);

// Resamples the image through `transform` (source plane to destination plane) over `output`: each output
// pixel centre is mapped back through the inverse and sampled there. Alpha is sampled like colour.
// A transform that is singular or not finite, an empty image or an empty output extent give an empty image.
Image affineWarp(const Image& image, const AffineTransform& transform, const Extent& output, EdgeMode edges,
                 Sampling sampling = Sampling::linear);
// The same over the whole transformed extent (its enclosing pixels), like the platform's transformed image.
Image affineWarp(const Image& image, const AffineTransform& transform, EdgeMode edges,
                 Sampling sampling = Sampling::linear);

// The image moved by (dx, dy): whole-pixel moves only change the origin; fractional ones resample
// bilinearly over the moved extent's enclosing pixels with the given edge mode.
Image translate(const Image& image, double dx, double dy, EdgeMode edges = EdgeMode::transparent);

// Projective warp through `homography` (source plane to destination plane) over `output`, sampled like
// affineWarp; output points whose preimage lies at or beyond the horizon read as outside the source.
Image perspectiveWarp(const Image& image, const Homography& homography, const Extent& output, EdgeMode edges,
                      Sampling sampling = Sampling::linear);
// The platform's perspective transform: the extent's corners top-left, top-right, bottom-left,
// bottom-right go to the four given points (plane coordinates, y down); the output is the points'
// enclosing pixels with transparent edges. A degenerate quadrilateral gives an empty image.
Image perspectiveTransform(const Image& image, const std::array<PointF, 4>& corners);

// Exact quarter turns, clockwise on screen for positive q; q is taken modulo 4 (-1 turns
// counter-clockwise). No resampling; the result starts at (0, 0).
Image rotateQuarterTurns(const Image& image, int q);

// Exact mirror images: left-right and/or top-bottom. No resampling; the result starts at (0, 0).
Image flip(const Image& image, bool horizontal, bool vertical);

} // namespace lumivale::imaging
