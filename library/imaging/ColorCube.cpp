/*
 * Checks and builds colour tables and applies them to whole images. applyCube() converts each row
 * to three colour planes in the cube's space, lookupRow() replaces the planes in place by
 * trilinear interpolation, and the result is converted back. make() and identity() keep the
 * dimension within 2..128 and the table at 4 n^3 floats; the lookup relies on both, as it does no
 * bounds checks of its own.
 */
#include "imaging/ColorCube.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumivale {

namespace {

// Clamps to 0..1 with integer selects (negative values and NaN give 0), so the loop below vectorises;
// the same values as ColorCube's own clamp.
inline float unitBits(float v) {
    std::uint32_t vb;
    std::memcpy(&vb, &v, 4);
    // All ones when the sign bit is set or the bits lie above those of infinity, which means NaN;
    // otherwise 0. Such values can also set the mask for one, so the zero mask is applied last and
    // wins.
    const std::uint32_t zero = 0u - std::uint32_t((vb >> 31) | std::uint32_t(vb > 0x7f800000u));
    const std::uint32_t one = 0u - std::uint32_t(vb > 0x3f800000u);
    vb = ((vb & ~one) | (0x3f800000u & one)) & ~zero;
    float out;
    std::memcpy(&out, &vb, 4);
    return out;
}

// The planes are both input and output, and __restrict requires that they overlap neither each
// other nor the table.
__attribute__((target_clones("avx2", "default"))) void trilinearRow(const float* __restrict cells, int n,
                                                                    float* __restrict r, float* __restrict g,
                                                                    float* __restrict b, std::size_t count) {
    const float top = float(n - 1);
    const int sg = n * 4, sb = n * n * 4;  // n <= 128, so every index fits an int
    for (std::size_t i = 0; i < count; ++i) {
        const float fr = unitBits(r[i]) * top, fg = unitBits(g[i]) * top, fb = unitBits(b[i]) * top;
        // Capping at n - 2 keeps the upper neighbour inside the table: with n 33, an input of 1
        // gives cell 31 and fraction 1, which is exactly the last entry.
        const int ir = std::min(int(fr), n - 2), ig = std::min(int(fg), n - 2), ib = std::min(int(fb), n - 2);
        const float tr = fr - float(ir), tg = fg - float(ig), tb = fb - float(ib);
        const int base = ir * 4 + ig * sg + ib * sb;
        float out[3];
        for (int k = 0; k < 3; ++k) {
            // The digits are the steps in red, green and blue. The eight corners are reduced along
            // red, then green, then blue.
            const float c000 = cells[base + k], c100 = cells[base + 4 + k];
            const float c010 = cells[base + sg + k], c110 = cells[base + sg + 4 + k];
            const float c001 = cells[base + sb + k], c101 = cells[base + sb + 4 + k];
            const float c011 = cells[base + sb + sg + k], c111 = cells[base + sb + sg + 4 + k];
            const float x00 = c000 + (c100 - c000) * tr;
            const float x10 = c010 + (c110 - c010) * tr;
            const float x01 = c001 + (c101 - c001) * tr;
            const float x11 = c011 + (c111 - c011) * tr;
            const float y0 = x00 + (x10 - x00) * tg;
            const float y1 = x01 + (x11 - x01) * tg;
            out[k] = y0 + (y1 - y0) * tb;
        }
        r[i] = out[0];
        g[i] = out[1];
        b[i] = out[2];
    }
}

} // namespace

void ColorCube::lookupRow(float* r, float* g, float* b, std::size_t n) const {
    trilinearRow(cells_.data(), n_, r, g, b, n);
}

ColorCube::ColorCube(int n, std::vector<float> cells, ColorSpace space)
    : n_(n), cells_(std::move(cells)), converter_(space) {}

std::optional<ColorCube> ColorCube::make(int dimension, std::vector<float> cells, ColorSpace space) {
    // Interpolation needs two entries per axis, hence the lower bound.
    if (dimension < 2 || dimension > 128) return std::nullopt;
    if (cells.size() != std::size_t(dimension) * dimension * dimension * 4) return std::nullopt;
    for (float& v : cells) {
        // NaN has to go first, as std::clamp would return it unchanged.
        if (std::isnan(v)) v = 0.0f;
        v = std::clamp(v, -65504.0f, 65504.0f);
    }
    return ColorCube(dimension, std::move(cells), space);
}

ColorCube ColorCube::identity(int dimension, ColorSpace space) {
    // An out-of-range dimension is clamped here, not refused as in make().
    const int n = std::clamp(dimension, 2, 128);
    std::vector<float> cells(std::size_t(n) * n * n * 4);
    std::size_t i = 0;
    // Red must be innermost to match the lookup's strides of 4, 4 n and 4 n^2 floats.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                cells[i++] = float(r) / float(n - 1);
                cells[i++] = float(g) / float(n - 1);
                cells[i++] = float(b) / float(n - 1);
                cells[i++] = 1.0f;
            }
    return ColorCube(n, std::move(cells), space);
}

namespace imaging {

Image applyCube(const Image& image, const ColorCube& cube) {
    if (image.channels() == 1) return mapPixels(image, [&](float* px) { cube.apply(px[0], px[1], px[2]); });
    const std::size_t n = std::size_t(image.width());
    return mapRows(image, [&](const float* src, float* dst, int) {
        // Room for three planes of n floats, laid end to end. They hold no alpha, so
        // toWorkingRow() is given src as well.
        float* planes = scratchFloats(3 * n, 0);
        cube.converter().fromWorkingRow(src, n, planes);
        cube.lookupRow(planes, planes + n, planes + 2 * n, n);
        cube.converter().toWorkingRow(planes, src, n, dst);
    });
}

} // namespace imaging
} // namespace lumivale
