#pragma once

#include "imaging/Image.h"

namespace lumivale::imaging {

// The platform's Lanczos scale: the plane is scaled by (scale x aspectRatio, scale) about the origin
// (0, 0) and the image resampled with a separable Lanczos-3 filter. Shrinking widens the kernel by the
// reduction factor, so fine detail is averaged away instead of aliasing; enlarging uses the plain
// 3-lobe kernel. The source is read as extended by repeating its edge pixels (no dark or transparent
// border). The output extent is the scaled extent snapped to whole pixels (ceil(min - 0.001),
// floor(max + 0.001)), at least 1 x 1. Values are not clamped (Lanczos rings slightly past the input
// range). Alpha is filtered like colour. Parallel over output rows; no per-pixel allocation.
// A scale or aspect ratio that is not a positive finite number gives the image unchanged; a result over
// Image::maxPixels gives an empty image.
Image lanczosScale(const Image& image, double scale, double aspectRatio = 1.0);

// The whole image resampled with the same filter onto exactly width x height pixels at (0, 0) (the
// source extent maps onto the output extent). Reductions to a quarter or less first average whole blocks
// of pixels down to about twice the target (indistinguishable, and many times faster); the same size
// gives the pixels unchanged. Sizes below 1 or a result over Image::maxPixels give an empty image.
Image lanczosResize(const Image& image, int width, int height);

// The size of a width x height image scaled so that its longer side is `longSide` (rounded, at least 1).
void fitLongSide(int width, int height, int longSide, int& outWidth, int& outHeight);

// Which row a 2 x 2 reduction of an odd-height image leaves out.
enum class HalfAnchor {
    top,     // pairs counted from the top row; an odd last (bottom) row is dropped
    bottom,  // pairs counted from the bottom row; an odd first (top) row is dropped
};

// Exact 2 x 2 box reduction: output pixel (i, j) is the mean of the four input pixels (2i, 2j) ...
// (2i + 1, 2j + 1), all channels; the output is floor(W / 2) x floor(H / 2) at (0, 0) whatever the
// input's origin; an odd last column is dropped and the odd row as `anchor` says. An input narrower or
// lower than 2 pixels gives an empty image.
Image boxHalf(const Image& image, HalfAnchor anchor = HalfAnchor::top);

} // namespace lumivale::imaging
