#pragma once

#include "imaging/ColorSpace.h"
#include "imaging/Image.h"

#include <algorithm>
#include <vector>

namespace lumivale {

// The platform's colour-curves filter, built once and applied per pixel inside a fused pass: each colour
// channel, expressed in `space`, is looked up in its own column of a table of N RGB entries (entry j at
// input j / (N - 1) of the domain, linear interpolation between entries, inputs outside the domain take
// the end entries), then converted back to the working space. Alpha is unchanged.
struct ColorCurves {
    // N RGB triples, red, green, blue per entry. Fewer than 2 entries, or a size that is not a multiple
    // of 3, gives the identity table; non-finite entries become 0 and magnitudes are limited to 65504.
    ColorCurves(const std::vector<float>& rgbTriples, ColorSpace space = ColorSpace::linearSRGB,
                float domainMin = 0.0f, float domainMax = 1.0f);
    // A table of one curve used for all three channels.
    static ColorCurves grey(const std::vector<float>& values, ColorSpace space = ColorSpace::linearSRGB);

    int count() const { return count_; }
    ColorSpace space() const { return converter_.space; }
    const imaging::SpaceConverter& converter() const { return converter_; }
    // Looks `v` up in the column of `channel` (0 red, 1 green, 2 blue); no colour-space conversion.
    float lookup(float v, int channel) const {
        float t = (v - domainMin_) * scale_;
        if (!(t > 0.0f)) t = 0.0f;  // also NaN
        if (t >= last_) return table_[std::size_t(count_ - 1) * 3 + channel];
        const int i = int(t);
        const float f = t - float(i);
        const float a = table_[std::size_t(i) * 3 + channel];
        const float b = table_[std::size_t(i + 1) * 3 + channel];
        return a + (b - a) * f;
    }
    // One pixel in the working space.
    void apply(float& r, float& g, float& b) const {
        converter_.fromWorking(r, g, b);
        r = lookup(r, 0);
        g = lookup(g, 1);
        b = lookup(b, 2);
        converter_.toWorking(r, g, b);
    }

private:
    std::vector<float> table_;
    int count_ = 2;
    float domainMin_ = 0, scale_ = 1, last_ = 1;
    imaging::SpaceConverter converter_;
};

namespace imaging {

// Applies the curves to every pixel, in parallel over row bands; same extent, alpha unchanged. A
// one-channel image is a grey plane: its value goes through the red column.
Image applyCurves(const Image& image, const ColorCurves& curves);

} // namespace imaging
} // namespace lumivale
