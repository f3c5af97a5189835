/*
 * Does per-pixel arithmetic on the separate colour planes of a row: colour matrices, gains,
 * saturation, mask blends, table and cube look-ups, L*a*b* conversion and vignetting. The
 * functions that change colour overwrite their planes, so a caller that still needs the earlier
 * values must copy them first. Transfer curves share one reader: decode and lookupEncoded turn a
 * value into a table position and leave the interpolation to lookup. The only shared state is the
 * constant tables and the L*a*b* matrix, each built on first use, so no order of calls is needed.
 */
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Built with -fno-math-errno and -fno-trapping-math (library/CMakeLists.txt), so these loops vectorise;
// each is built for AVX2 too and picked at load time, element-wise, so both builds give the same bytes.
#define ROW_LOOP __attribute__((target_clones("avx2", "default")))

namespace lumivale::Renderer::rows {

namespace {

constexpr int decodeTableSize = 4096;

inline float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

// Entry i holds the linear value of the encoded value i / 4095, so decode finds its position with
// one multiplication. The static is filled once, even when several threads make the first call
// together.
const std::vector<float>& decodeTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(decodeTableSize);
        for (int i = 0; i < decodeTableSize; ++i)
            t[std::size_t(i)] = float(imaging::srgbDecodeExact(double(i) / (decodeTableSize - 1)));
        return t;
    }();
    return table;
}

// Cube root of t in [216/24389, 1e30]: an estimate from the exponent refined by two Halley steps, to
// float precision without a call.
inline float cubeRoot(float t) {
    std::int32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    // Dividing the bits of a positive float by 3 roughly divides its exponent by 3, and the
    // constant restores the exponent bias. For t = 1 this gives about 0.981, which the first step
    // below brings within 0.00001 of 1.
    bits = bits / 3 + 709921077;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i) {
        const float y3 = y * y * y;
        y = y * (y3 + 2 * t) / (2 * y3 + t);
    }
    return y;
}

// Both forms are computed and one is picked, which keeps the calling loop free of branches. The
// clamp holds cubeRoot to its valid range when t is zero or negative; such values take the
// straight line instead. t = 0 gives 16/116, so black ends at L = 0.
inline float labF(float t) {
    constexpr float e = 216.0f / 24389.0f;
    const float root = cubeRoot(std::min(std::max(t, e), 1e30f));
    return t > e ? root : t * (24389.0f / 27.0f / 116.0f) + 16.0f / 116.0f;
}

// Linear sRGB to XYZ with the D65 white folded in.
struct LabMatrix {
    float m[9];
    LabMatrix() {
        const Matrix3& toXYZ = imaging::linearSRGBToXYZ();
        for (int i = 0; i < 9; ++i) m[i] = toXYZ.m[i];
        // Only the X and Z rows are divided, because the white's Y is already 1. Linear (1, 1, 1)
        // then maps to about 1 in all three rows, which puts a and b near 0 for greys.
        for (int i = 0; i < 3; ++i) {
            m[i] /= 0.95047f;
            m[6 + i] /= 1.08883f;
        }
    }
};

} // namespace

ROW_LOOP void matrix(const Matrix3& matrix, float* __restrict r, float* __restrict g, float* __restrict b, int n) {
    const float* m = matrix.m;
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
    for (int i = 0; i < n; ++i) {
        // All three inputs are read before the first write, since every output row needs the old
        // values.
        const float x = r[i], y = g[i], z = b[i];
        r[i] = m0 * x + m1 * y + m2 * z;
        g[i] = m3 * x + m4 * y + m5 * z;
        b[i] = m6 * x + m7 * y + m8 * z;
    }
}

ROW_LOOP void gain(float k, float* __restrict r, float* __restrict g, float* __restrict b, int n) {
    for (int i = 0; i < n; ++i) {
        r[i] *= k;
        g[i] *= k;
        b[i] *= k;
    }
}

ROW_LOOP void scale(const float* k, float* __restrict r, float* __restrict g, float* __restrict b, int n) {
    const float kr = k[0], kg = k[1], kb = k[2];
    for (int i = 0; i < n; ++i) {
        r[i] *= kr;
        g[i] *= kg;
        b[i] *= kb;
    }
}

ROW_LOOP void luminance(const float* __restrict r, const float* __restrict g, const float* __restrict b,
                        float* __restrict y, int n) {
    for (int i = 0; i < n; ++i) y[i] = imaging::luminance(r[i], g[i], b[i]);
}

ROW_LOOP void monochrome(float* __restrict r, float* __restrict g, float* __restrict b, int n) {
    for (int i = 0; i < n; ++i) r[i] = g[i] = b[i] = imaging::luminance(r[i], g[i], b[i]);
}

// The luminance weights sum to 1, so the luminance stays the same for any s. Nothing is clamped:
// with s = 2, (0.5, 0.2, 0.1) has luminance 0.257 and its blue falls to about -0.057.
ROW_LOOP void saturate(float s, float* __restrict r, float* __restrict g, float* __restrict b, int n) {
    for (int i = 0; i < n; ++i) {
        const float y = imaging::luminance(r[i], g[i], b[i]);
        r[i] = y + (r[i] - y) * s;
        g[i] = y + (g[i] - y) * s;
        b[i] = y + (b[i] - y) * s;
    }
}

ROW_LOOP void vibrance(float k, float* __restrict r, float* __restrict g, float* __restrict b, int n) {
    for (int i = 0; i < n; ++i) {
        const float hi = std::max(std::max(r[i], g[i]), b[i]), lo = std::min(std::min(r[i], g[i]), b[i]);
        // The threshold avoids dividing by zero for black, and unit caps the ratio, which passes 1
        // when the smallest channel is negative. For (0.4, 0.3, 0.2) s is 0.5, so k = 0.5 gives a
        // factor of 1.25, while a fully saturated colour keeps a factor of 1.
        const float s = hi > 1e-6f ? unit((hi - lo) / hi) : 0.0f;
        const float factor = 1 + k * (1 - s);
        const float y = imaging::luminance(r[i], g[i], b[i]);
        r[i] = y + (r[i] - y) * factor;
        g[i] = y + (g[i] - y) * factor;
        b[i] = y + (b[i] - y) * factor;
    }
}

ROW_LOOP void blendWhere(const float* __restrict adjusted, const float* __restrict m, float* __restrict running,
                         int n) {
    for (int i = 0; i < n; ++i) {
        const float x = running[i];
        const float mixed = x + (adjusted[i] - x) * m[i];
        // Choosing x outright, rather than relying on a mix with weight 0, keeps it exact even
        // where adjusted is infinite or not a number, as either times 0 is not a number.
        running[i] = m[i] > 0.0f ? mixed : x;
    }
}

ROW_LOOP void blendScaled(const float* __restrict input, const float* __restrict m, float k, float bias,
                          float* __restrict running, int n) {
    for (int i = 0; i < n; ++i) {
        const float x = running[i];
        // The adjusted value is formed here, so the caller needs no extra plane for it. Input 0.4
        // with k = 0.5 and bias 0.1 gives 0.3; over a running 0.2 with m = 0.5 the result is 0.25.
        const float mixed = x + (input[i] * k + bias - x) * m[i];
        running[i] = m[i] > 0.0f ? mixed : x;
    }
}

ROW_LOOP void lookup(const float* __restrict table, int size, float scale, const float* in, float* out, int n) {
    const float last = float(size - 1);
    const int lastPair = size - 2;
    for (int i = 0; i < n; ++i) {
        float t = in[i] * scale;
        // The clamp must come before the conversion to int, which is undefined for values out of
        // range or not a number. The latter fail t > 0 and so become 0.
        t = t > 0.0f ? (t < last ? t : last) : 0.0f;
        // Capping at the last pair keeps table[k + 1] inside the table. With 4096 entries, t =
        // 4095 gives k = 4094 and f = 1, which reads the last entry.
        const int k = std::min(int(t), lastPair);
        const float f = t - float(k);
        const float lo = table[k], hi = table[k + 1];
        out[i] = lo + (hi - lo) * f;
    }
}

namespace {

ROW_LOOP void encodedPositions(const float* in, float* out, int n) {
    const float last = float(encodedTableSize - 1);
    for (int i = 0; i < n; ++i) out[i] = std::sqrt(unit(in[i])) * last;
}

} // namespace

// out first holds the positions and is then looked up in place, so no scratch row is needed. The
// table must have encodedTableSize entries. An input of 0.25 lands at 2047.5, midway between
// entries 2047 and 2048.
void lookupEncoded(const float* table, const float* in, float* out, int n) {
    encodedPositions(in, out, n);
    lookup(table, encodedTableSize, 1.0f, out, out, n);
}

const std::vector<float>& encodeTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(encodedTableSize);
        for (int i = 0; i < encodedTableSize; ++i) {
            const double u = double(i) / (encodedTableSize - 1);
            // Squaring u undoes the square root taken in encodedPositions. Entry 1 therefore
            // stands for a linear value of about 6e-8, where even spacing would put it at about
            // 2.4e-4.
            t[std::size_t(i)] = float(imaging::srgbEncodeExact(u * u));
        }
        return t;
    }();
    return table;
}

void decode(float* v, int n) {
    const std::vector<float>& table = decodeTable();
    // Values outside 0..1 are rare (a curve may end above 1) and take the exact curve.
    int outside = 0;
    // The negated test also counts values that are not a number as outside. Gathering the answer
    // without leaving early lets the loop vectorise.
    for (int i = 0; i < n; ++i) outside |= !(v[i] >= 0.0f && v[i] <= 1.0f);
    if (!outside) {
        lookup(table.data(), decodeTableSize, float(decodeTableSize - 1), v, v, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float x = v[i];
        // In-range values still go through lookup with the same table, so a pixel gets the same
        // result whether or not a neighbour sent the row down this slower path.
        if (x >= 0.0f && x <= 1.0f) lookup(table.data(), decodeTableSize, float(decodeTableSize - 1), &v[i], &v[i], 1);
        else v[i] = float(imaging::srgbDecodeExact(x));
    }
}

// One pixel at a time, each cell read as four floats at once: without fast gathers this beats spreading
// pixels over vector lanes.
void cube(const float* __restrict cells, int dimension, float* __restrict r, float* __restrict g,
          float* __restrict b, int n) {
    using Cell = float __attribute__((vector_size(16)));
    // Copying with memcpy puts no alignment demand on cells. The fourth float is carried along but
    // never written out.
    const auto at = [cells](int index) {
        Cell c;
        std::memcpy(&c, cells + index, sizeof c);
        return c;
    };
    const float top = float(dimension - 1);
    // Steps in floats to the next green and blue cell; the next red cell is 4 away. A dimension of
    // 33 gives 132 and 4356.
    const int sg = dimension * 4, sb = dimension * dimension * 4;
    // Needs a dimension of at least 2, or the index turns negative. At 33, an input of 1 gives
    // position 32, cell 31 and fraction 1, so the top cell is read as the far end of the last
    // pair.
    const int lastPair = dimension - 2;
    for (int i = 0; i < n; ++i) {
        const float fr = unit(r[i]) * top, fg = unit(g[i]) * top, fb = unit(b[i]) * top;
        const int ir = std::min(int(fr), lastPair), ig = std::min(int(fg), lastPair), ib = std::min(int(fb), lastPair);
        const float tr = fr - float(ir), tg = fg - float(ig), tb = fb - float(ib);
        const int c000 = ir * 4 + ig * sg + ib * sb;
        const int c010 = c000 + sg, c001 = c000 + sb, c011 = c001 + sg;
        // Eight corners shrink to four along red, then two along green, then one along blue.
        const Cell x00 = at(c000) + (at(c000 + 4) - at(c000)) * tr;
        const Cell x10 = at(c010) + (at(c010 + 4) - at(c010)) * tr;
        const Cell x01 = at(c001) + (at(c001 + 4) - at(c001)) * tr;
        const Cell x11 = at(c011) + (at(c011 + 4) - at(c011)) * tr;
        const Cell y0 = x00 + (x10 - x00) * tg;
        const Cell y1 = x01 + (x11 - x01) * tg;
        const Cell out = y0 + (y1 - y0) * tb;
        r[i] = out[0];
        g[i] = out[1];
        b[i] = out[2];
    }
}

namespace {

ROW_LOOP void labLoop(const float* __restrict m, const float* __restrict r, const float* __restrict g,
                      const float* __restrict b, float* __restrict l, float* __restrict a, float* __restrict bb,
                      int n) {
    for (int i = 0; i < n; ++i) {
        const float fx = labF(m[0] * r[i] + m[1] * g[i] + m[2] * b[i]);
        const float fy = labF(m[3] * r[i] + m[4] * g[i] + m[5] * b[i]);
        const float fz = labF(m[6] * r[i] + m[7] * g[i] + m[8] * b[i]);
        l[i] = 116.0f * fy - 16.0f;
        a[i] = 500.0f * (fx - fy);
        bb[i] = 200.0f * (fy - fz);
    }
}

} // namespace

// The output planes must not overlap the inputs or each other, because labLoop declares them all
// restrict.
void lab(const float* r, const float* g, const float* b, float* l, float* a, float* bb, int n) {
    static const LabMatrix matrix;
    labLoop(matrix.m, r, g, b, l, a, bb, n);
}

ROW_LOOP void deltaE94(const float* __restrict l, const float* __restrict a, const float* __restrict b,
                       const float* referenceLab, float* __restrict out, int n) {
    const float rl = referenceLab[0], ra = referenceLab[1], rb = referenceLab[2];
    const float rc = std::sqrt(ra * ra + rb * rb);
    // The weights depend on the reference's chroma alone, so swapping colour and reference can
    // change the result. A reference of chroma 50 gives sc = 3.25 and sh = 1.75; a grey of equal
    // lightness is then 50 / 3.25 / 100, about 0.154, away.
    const float sc = 1 + 0.045f * rc, sh = 1 + 0.015f * rc;
    for (int i = 0; i < n; ++i) {
        const float dl = l[i] - rl, da = a[i] - ra, db = b[i] - rb;
        const float dc = std::sqrt(a[i] * a[i] + b[i] * b[i]) - rc;
        // The squared hue difference is what remains of the a, b distance after the chroma part.
        // Rounding can take it slightly below 0, which could make the square root below fail.
        const float dh2 = std::max(0.0f, da * da + db * db - dc * dc);
        out[i] = std::sqrt(dl * dl + (dc / sc) * (dc / sc) + dh2 / (sh * sh)) * 0.01f;
    }
}

ROW_LOOP void vignette(float* __restrict r, float* __restrict g, float* __restrict b, int n, double dx0, double dy,
                       double halfDiagonal, double start, double amount) {
    const float dy2 = float(dy * dy), scale = float(1 / halfDiagonal), from = float(start);
    // start must be below 1 for this division.
    const float span = float(1 / (1 - start)), magnitude = float(std::fabs(amount));
    const bool brighten = amount >= 0;
    for (int i = 0; i < n; ++i) {
        const float dx = float(dx0 + i);
        const float u = unit((std::sqrt(dx * dx + dy2) * scale - from) * span);
        const float k = magnitude * u * u;
        // Darkening uses the reciprocal, so the gain stays above 0 and opposite amounts cancel.
        // With start 0.5, a pixel at 0.75 half-diagonals has u = 0.5; amount 1 gives 1.25 and
        // amount -1 gives 0.8.
        const float factor = brighten ? 1 + k : 1 / (1 + k);
        r[i] *= factor;
        g[i] *= factor;
        b[i] *= factor;
    }
}

} // namespace lumivale::Renderer::rows
