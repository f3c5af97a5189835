#pragma once

#include "imaging/Image.h"
#include "recipe/Mask.h"

#include <cstdint>
#include <optional>

namespace lumivale {
class PhotoSource;
}

// Mask images: the grey image of a local adjustment, 1 where its sliders apply fully and 0 where they do
// not, at the size and position of the image being rendered. Mask images are one-channel planes over the
// render extent E (the red channel of a grey image); functions that take a mask image also accept RGBA
// and read its red channel. Positions in a Mask are fractions of the photo from its top-left corner:
// (x, y) lies at (E.x + E.width x, E.y + E.height y) of the plane. Sizes that depend on the photo (feather,
// edge-following radius) are fractions of L = max(E.width, E.height), so a mask covers the same part of
// the photo at every render scale. Everything here is safe from any thread.
namespace lumivale::Renderer {

// The photo a render's masks are measured on (the image entering the local adjustments), with the grey
// planes derived from it, each made once on first use and shared by every mask built from it. Not
// itself shared between threads.
class MaskBase {
public:
    MaskBase(const Image& base, PhotoSource* source, const Extent& extent);

    const Image& image() const { return base_; }
    PhotoSource* source() const { return source_; }
    const Extent& extent() const { return extent_; }
    // L: the longer side of the extent.
    double longSide() const;

    // The edge-following guide: the luminance over E with a gamma of 1 / 2.2.
    const Image& guide();
    // The linear luminance over E, which the luminance range reads.
    const Image& luminance();
    // The fingerprint of the base image (imageFingerprint), taken once.
    std::uint64_t fingerprint();

private:
    Image base_;
    PhotoSource* source_;
    Extent extent_;
    std::optional<Image> guide_;
    std::optional<Image> luminance_;
    std::optional<std::uint64_t> fingerprint_;
};

// The final mask image of a mask: its own shape, widened by its plus sub-masks, cut by its minus
// sub-masks, narrowed by its intersect sub-masks (each combined the same way, recursively), then scaled
// by its amount. None when the mask's own shape yields nothing; a sub-mask that yields nothing is skipped.
std::optional<Image> combineMasks(const Mask& mask, MaskBase& base);
std::optional<Image> combineMasks(const Mask& mask, const Image& base, PhotoSource* source, const Extent& extent);

// The mask image of the mask alone: the shape of its kind, feathering, edge-following refinement,
// inversion and luminance range, in that order (so the luminance range is never inverted). None for
// a brush without strokes, a colour range without a sample, an AI kind without a stored image, a kind
// nothing is known of, or positions that are not numbers.
std::optional<Image> buildMaskImage(const Mask& mask, MaskBase& base);
std::optional<Image> buildMaskImage(const Mask& mask, const Image& base, PhotoSource* source, const Extent& extent);

// A raster stretched onto E and softened by a Gaussian of standard deviation sqrt(extra^2 + feather^2)
// when that is above 0.3 pixels (edges repeated outwards).
Image placeMaskRaster(const Image& raster, double extraSigma, const Extent& extent, double featherSigma);

// The edge-following version of a brush mask: guided by the photo's grey with a radius of 0.01 L,
// clamped to 0..1 and sharpened by a smoothstep from 0.15 to 0.7.
Image refineBrushMask(const Image& mask, MaskBase& base);
Image refineBrushMask(const Image& mask, const Image& base, const Extent& extent);

// The per-pixel product of two images over b's extent (a reads as 0 where it has no pixel). A
// one-channel operand reads as grey; the result has b's channel count.
Image multiplyImages(const Image& a, const Image& b);

} // namespace lumivale::Renderer
