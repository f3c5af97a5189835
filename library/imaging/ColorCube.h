#pragma once

#include "imaging/ColorSpace.h"
#include "imaging/Image.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace lumivale {

// The platform's colour cube with a colour space, built once and applied per pixel inside a fused pass:
// the pixel is converted from the working space into `space`, clamped to 0..1, looked up in the
// n x n x n table by trilinear interpolation and converted back. Cells hold red, green, blue, alpha
// floats, red index fastest, then green, then blue; the cell alpha is not used (the pixel keeps its own).
struct ColorCube {
    // None unless 2 <= dimension <= 128 and cells holds 4 x dimension^3 values. Non-finite values become
    // 0 and magnitudes are limited to 65504.
    static std::optional<ColorCube> make(int dimension, std::vector<float> cells,
                                         ColorSpace space = ColorSpace::linearSRGB);
    // The cube that maps every colour to itself (up to interpolation, which is exact for it).
    static ColorCube identity(int dimension, ColorSpace space = ColorSpace::linearSRGB);

    int dimension() const { return n_; }
    const imaging::SpaceConverter& converter() const { return converter_; }
    const std::vector<float>& cells() const { return cells_; }

    // Looks up a colour already in the cube's space (clamped to 0..1 first).
    void lookup(float& r, float& g, float& b) const {
        const float top = float(n_ - 1);
        const float fr = clampUnit(r) * top, fg = clampUnit(g) * top, fb = clampUnit(b) * top;
        const int ir = std::min(int(fr), n_ - 2), ig = std::min(int(fg), n_ - 2), ib = std::min(int(fb), n_ - 2);
        const float tr = fr - float(ir), tg = fg - float(ig), tb = fb - float(ib);
        const std::size_t sg = std::size_t(n_) * 4, sb = std::size_t(n_) * n_ * 4;
        const float* c000 = cells_.data() + std::size_t(ir) * 4 + ig * sg + ib * sb;
        const float* c100 = c000 + 4;
        const float* c010 = c000 + sg;
        const float* c110 = c010 + 4;
        const float* c001 = c000 + sb;
        const float* c101 = c001 + 4;
        const float* c011 = c001 + sg;
        const float* c111 = c011 + 4;
        float out[3];
        for (int k = 0; k < 3; ++k) {
            const float x00 = c000[k] + (c100[k] - c000[k]) * tr;
            const float x10 = c010[k] + (c110[k] - c010[k]) * tr;
            const float x01 = c001[k] + (c101[k] - c001[k]) * tr;
            const float x11 = c011[k] + (c111[k] - c011[k]) * tr;
            const float y0 = x00 + (x10 - x00) * tg;
            const float y1 = x01 + (x11 - x01) * tg;
            out[k] = y0 + (y1 - y0) * tb;
        }
        r = out[0];
        g = out[1];
        b = out[2];
    }
    // lookup() for n colours held as three planes, vectorised (AVX2 where the processor has it); the same
    // values as the per-pixel form.
    void lookupRow(float* r, float* g, float* b, std::size_t n) const;
    // One pixel in the working space.
    void apply(float& r, float& g, float& b) const {
        converter_.fromWorking(r, g, b);
        lookup(r, g, b);
        converter_.toWorking(r, g, b);
    }

private:
    ColorCube(int n, std::vector<float> cells, ColorSpace space);
    static float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

    int n_;
    std::vector<float> cells_;
    imaging::SpaceConverter converter_;
};

namespace imaging {

// Applies the cube to every pixel, in parallel over row bands; same extent, alpha unchanged. A
// one-channel image is read as grey and keeps the red result.
Image applyCube(const Image& image, const ColorCube& cube);

} // namespace imaging
} // namespace lumivale
