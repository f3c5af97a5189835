#pragma once

#include "imaging/Image.h"
#include "recipe/Mask.h"

#include <array>
#include <optional>
#include <vector>

namespace lumivale::Renderer {

// The colour-distance selection of one picked colour: the CIE 1994 colour difference (graphic-arts
// weights, the picked colour as reference) of a pixel in the working space from the picked colour,
// divided by 100 and taken through a falling smoothstep table of 1024 entries. With tolerance tol (0.006
// for a range of 1 or less, else min(range, 100) / 100 x 0.6) the value is 1 up to a difference of
// 50 x tol and 0 from 115 x tol on. Usable inside fused passes; immutable, safe from any thread.
class ColorRangeSelector {
public:
    // None when the sample has fewer than three values. Sample values are sRGB-encoded red, green and
    // blue, held to 0..1 (not a number reads as 0); a range that is not a number selects as narrowly as 1.
    static std::optional<ColorRangeSelector> make(const std::vector<double>& sample, double colorRange);

    // The selection of one working-space colour, 0..1. A colour that is not a number is not selected.
    float operator()(float r, float g, float b) const;

    // CIE L*a*b* (D65) of a row of working-space colours, for several selections of the same pixels.
    static void labRow(const float* r, const float* g, const float* b, float* l, float* a, float* bb, int n);
    // The selections of a row of colours given as L*a*b* (labRow); the same values as operator().
    void selectRow(const float* l, const float* a, const float* b, float* out, int n) const;

    // The mask table (1024 grey entries in 0..1 over Delta E / 100).
    const std::vector<float>& table() const { return table_; }

private:
    ColorRangeSelector(const std::array<float, 3>& referenceLab, std::vector<float> table);

    std::array<float, 3> referenceLab_;
    std::vector<float> table_;
};

// The colour-range mask of a mask's `sample` and `colorRange` (nothing else of the mask is read), measured
// on `image` over `extent`: a one-channel image with that extent, 1 where the colour matches and falling
// to 0. Pixels of `extent` that the image does not cover are measured as black. None when the sample has
// fewer than three values or the extent is empty or too large. Parallel; safe from any thread.
std::optional<Image> colorRangeMask(const Image& image, const Mask& mask, const Extent& extent);

} // namespace lumivale::Renderer
