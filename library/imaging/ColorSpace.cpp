/*
 * Converts colours between the linear sRGB working space and the other supported spaces. The
 * matrices are derived from chromaticities in double precision on first use and then shared. The
 * transfer curves exist as exact formulas, which fill lookup tables, and as row functions that
 * interpolate in those tables. SpaceConverter combines the two: leaving the working space applies
 * the matrix and then the encoding, and returning undoes them in the opposite order. The image
 * functions at the end apply these conversions through mapPixels.
 */
#include "imaging/ColorSpace.h"

#include "imaging/Parallel.h"

#include <cstring>

namespace lumivale {

// Row-major product. The result is built in a separate matrix, so either operand may also be the
// target of the assignment.
Matrix3 Matrix3::operator*(const Matrix3& o) const {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += double(m[3 * i + k]) * double(o.m[3 * k + j]);
            r.m[3 * i + j] = float(sum);
        }
    return r;
}

namespace {

struct Matrix3d {
    double m[9];
};

Matrix3d multiply(const Matrix3d& a, const Matrix3d& b) {
    Matrix3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
    return r;
}

// Inverse by cofactors divided by the determinant. A singular or non-finite matrix returns false
// and leaves out untouched. The two arguments must be different objects, because entries of a are
// still read after out has been partly written.
bool invert(const Matrix3d& a, Matrix3d& out) {
    const double* m = a.m;
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    const double s = 1.0 / det;
    out.m[0] = c0 * s;
    out.m[1] = (m[2] * m[7] - m[1] * m[8]) * s;
    out.m[2] = (m[1] * m[5] - m[2] * m[4]) * s;
    out.m[3] = c1 * s;
    out.m[4] = (m[0] * m[8] - m[2] * m[6]) * s;
    out.m[5] = (m[2] * m[3] - m[0] * m[5]) * s;
    out.m[6] = c2 * s;
    out.m[7] = (m[1] * m[6] - m[0] * m[7]) * s;
    out.m[8] = (m[0] * m[4] - m[1] * m[3]) * s;
    return true;
}

Matrix3 toFloat(const Matrix3d& d) {
    Matrix3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = float(d.m[i]);
    return r;
}

// RGB to XYZ for primaries given as xy chromaticities and a white point, the white scaled to Y = 1.
Matrix3d rgbToXYZ(const double xy[3][2], double wx, double wy) {
    Matrix3d p{};
    // Each column is one primary scaled to Y = 1; for red at (0.64, 0.33) that is X = 1.939, Y =
    // 1, Z = 0.091.
    for (int c = 0; c < 3; ++c) {
        const double x = xy[c][0], y = xy[c][1];
        p.m[c] = x / y;
        p.m[3 + c] = 1.0;
        p.m[6 + c] = (1 - x - y) / y;
    }
    Matrix3d inv{};
    invert(p, inv);
    const double white[3] = {wx / wy, 1.0, (1 - wx - wy) / wy};
    double s[3];
    // Solves for the amount of each primary that together make the white. Scaling the columns by
    // these amounts sends RGB (1, 1, 1) to the white point.
    for (int i = 0; i < 3; ++i) s[i] = inv.m[3 * i] * white[0] + inv.m[3 * i + 1] * white[1] + inv.m[3 * i + 2] * white[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p.m[3 * r + c] *= s[c];
    return p;
}

struct Matrices {
    Matrix3 srgbToP3, p3ToSrgb, srgbToXYZ, xyzToSrgb;
};

const Matrices& matrices() {
    // A function-local static is initialised once even when several threads arrive together, and
    // is only read afterwards.
    static const Matrices built = [] {
        const double srgb[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
        const double p3[3][2] = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
        const Matrix3d srgbXYZ = rgbToXYZ(srgb, 0.3127, 0.3290);
        const Matrix3d p3XYZ = rgbToXYZ(p3, 0.3127, 0.3290);
        Matrix3d xyzSrgb{}, xyzP3{};
        invert(srgbXYZ, xyzSrgb);
        invert(p3XYZ, xyzP3);
        // Each product reads from right to left, so the first goes from sRGB to XYZ to P3.
        // Rounding to float comes after the double products, so errors do not build up. Both sets
        // use the same white, hence no chromatic adaptation is needed.
        return Matrices{toFloat(multiply(xyzP3, srgbXYZ)), toFloat(multiply(xyzSrgb, p3XYZ)), toFloat(srgbXYZ),
                        toFloat(xyzSrgb)};
    }();
    return built;
}

} // namespace

Matrix3 Matrix3::inverted() const {
    Matrix3d d{}, inv{};
    for (int i = 0; i < 9; ++i) d.m[i] = m[i];
    // A matrix that cannot be inverted gives the identity, so a caller cannot detect the failure
    // from the result.
    if (!invert(d, inv)) return Matrix3{};
    return toFloat(inv);
}

namespace imaging {

// The curve is mirrored about zero, so negative values keep their sign, and NaN becomes 0. Above
// the knee 0.5 encodes to about 0.735; below it the curve is a straight line.
double srgbEncodeExact(double v) {
    if (std::isnan(v)) return 0.0;
    const double a = std::fabs(v);
    const double e = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    return std::copysign(e, v);
}

// The inverse of srgbEncodeExact, with the same mirroring and NaN rule; 0.5 decodes to about
// 0.214.
double srgbDecodeExact(double v) {
    if (std::isnan(v)) return 0.0;
    const double a = std::fabs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(l, v);
}

namespace detail {

TransferTables buildTransferTables() {
    TransferTables t{};
    const int n = TransferTables::segmentsPerOctave;
    // Sample points are evenly spaced within each power of two: i / n selects the octave and i % n
    // the step inside it. The loop includes the end point, so the last segment has an upper
    // neighbour to interpolate towards.
    for (int i = 0; i <= (TransferTables::maxExp - TransferTables::encodeMinExp) * n; ++i) {
        const double x = std::ldexp(1.0 + double(i % n) / n, TransferTables::encodeMinExp + i / n);
        t.encode[i] = float(srgbEncodeExact(x));
    }
    for (int i = 0; i <= (TransferTables::maxExp - TransferTables::decodeMinExp) * n; ++i) {
        const double x = std::ldexp(1.0 + double(i % n) / n, TransferTables::decodeMinExp + i / n);
        t.decode[i] = float(srgbDecodeExact(x));
    }
    return t;
}

} // namespace detail

namespace {

// The table path of the per-value forms written with integer selects only, so the loop vectorises
// (table reads become gathers). Values of 256 and above and NaN are flagged for the caller to finish.
// clang cannot clone a template for several targets; its builds (the fuzzers) go without the AVX2 copy.
#if defined(__clang__)
#define TRANSFER_CLONES
#else
#define TRANSFER_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Computes the table result and the straight-line result for every value and selects one by bit
// mask, so there is no branch in the loop. The buffers must not overlap. Returns true if some
// value was too large or NaN; those outputs are placeholders that the caller replaces.
template <int MinExp, int Size>
TRANSFER_CLONES bool transferRow(const float* __restrict in, float* __restrict out,
                                                                   std::size_t n, const float* __restrict table,
                                                                   std::uint32_t kneeBits, float slope) {
    int unfinished = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t vb;
        std::memcpy(&vb, &in[i], 4);
        const std::uint32_t ab = vb & 0x7fffffffu, sign = vb & 0x80000000u;
        float a;
        std::memcpy(&a, &ab, 4);
        // The float's exponent picks the octave and its top 7 mantissa bits the segment, which
        // matches buildTransferTables only with 128 segments per octave. For 1.5 the mantissa is
        // 0x400000, giving segment 64 of the octave starting at 1.
        int index = (int(ab >> 23) - 127 - MinExp) * detail::TransferTables::segmentsPerOctave + int((ab & 0x7fffff) >> 16);
        // Stopping at Size - 2 keeps index + 1 inside the table. Tiny, huge and NaN inputs also
        // pass through here, since the reads happen whichever result is selected.
        index = index < 0 ? 0 : (index > Size - 2 ? Size - 2 : index);
        // The remaining 16 mantissa bits are the position within the segment, from 0 up to just
        // below 1.
        const float frac = float(ab & 0xffff) * (1.0f / 65536.0f);
        const float t0 = table[index], t1 = table[index + 1];
        const float e = t0 + (t1 - t0) * frac;
        const float lin = a * slope;
        std::uint32_t eb, lb;
        std::memcpy(&eb, &e, 4);
        std::memcpy(&lb, &lin, 4);
        // All ones above the knee and all zeros otherwise. Comparing the bits as integers works
        // because non-negative floats sort in the same order as their bit patterns.
        const std::uint32_t useTable = 0u - std::uint32_t(ab > kneeBits);
        unfinished |= int(ab >= 0x43800000u);  // 256, infinity and NaN
        const std::uint32_t rb = ((eb & useTable) | (lb & ~useTable)) | sign;
        std::memcpy(&out[i], &rb, 4);
    }
    return unfinished != 0;
}

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

} // namespace

// The second loop reads in again after out has been written, which is another reason why the two
// must be separate buffers.
void srgbEncodeRow(const float* in, float* out, std::size_t n) {
    using T = detail::TransferTables;
    const T& t = detail::transferTables();
    // The per-value form's knee test is a > 0.0031308f, the same as comparing the bits of positive floats.
    constexpr int size = (T::maxExp - T::encodeMinExp) * T::segmentsPerOctave + 1;
    // The repair loop runs only when a value was flagged. Its negated comparison is also true for
    // NaN, so it picks out the same values as the flag.
    if (transferRow<T::encodeMinExp, size>(in, out, n, t.encode, bitsOf(0.0031308f), 12.92f))
        for (std::size_t i = 0; i < n; ++i)
            if (!(std::fabs(in[i]) < 256.0f)) out[i] = srgbEncode(in[i]);
}

void srgbDecodeRow(const float* in, float* out, std::size_t n) {
    using T = detail::TransferTables;
    const T& t = detail::transferTables();
    constexpr int size = (T::maxExp - T::decodeMinExp) * T::segmentsPerOctave + 1;
    if (transferRow<T::decodeMinExp, size>(in, out, n, t.decode, bitsOf(0.04045f), 1.0f / 12.92f))
        for (std::size_t i = 0; i < n; ++i)
            if (!(std::fabs(in[i]) < 256.0f)) out[i] = srgbDecode(in[i]);
}

const Matrix3& linearSRGBToLinearDisplayP3() { return matrices().srgbToP3; }
const Matrix3& linearDisplayP3ToLinearSRGB() { return matrices().p3ToSrgb; }
const Matrix3& linearSRGBToXYZ() { return matrices().srgbToXYZ; }
const Matrix3& xyzToLinearSRGB() { return matrices().xyzToSrgb; }

// For linear sRGB both flags are false and rows are merely rearranged. The two matrices are set
// only when usesMatrix is true.
SpaceConverter::SpaceConverter(ColorSpace s) : space(s) {
    encoded = s == ColorSpace::sRGB || s == ColorSpace::displayP3;
    usesMatrix = s == ColorSpace::linearDisplayP3 || s == ColorSpace::displayP3;
    if (usesMatrix) {
        toSpace = linearSRGBToLinearDisplayP3();
        fromSpace = linearDisplayP3ToLinearSRGB();
    }
    detail::transferTables();  // built here rather than inside a pixel loop
}

// Splits interleaved RGBA into three consecutive runs of n floats, red, green, blue, so planes
// needs room for 3 * n. Alpha is dropped.
void SpaceConverter::fromWorkingRow(const float* rgba, std::size_t n, float* planes) const {
    // Encoding needs distinct input and output, so linear values go to a scratch buffer first;
    // without encoding they are written straight to planes.
    float* linear = encoded ? scratchFloats(3 * n, 3) : planes;
    float* r = linear;
    float* g = linear + n;
    float* b = linear + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        float x = rgba[4 * i], y = rgba[4 * i + 1], z = rgba[4 * i + 2];
        if (usesMatrix) toSpace.apply(x, y, z);
        r[i] = x;
        g[i] = y;
        b[i] = z;
    }
    if (encoded) srgbEncodeRow(linear, planes, 3 * n);
}

// The reverse of fromWorkingRow. alpha points to an interleaved RGBA row, of which only each
// fourth float is read. When encoded is set, planes must not overlap the scratch buffer taken
// here.
void SpaceConverter::toWorkingRow(const float* planes, const float* alpha, std::size_t n, float* rgba) const {
    float* linear = encoded ? scratchFloats(3 * n, 3) : nullptr;
    if (encoded) srgbDecodeRow(planes, linear, 3 * n);
    const float* source = encoded ? linear : planes;
    const float* r = source;
    const float* g = source + n;
    const float* b = source + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        float x = r[i], y = g[i], z = b[i];
        if (usesMatrix) fromSpace.apply(x, y, z);
        rgba[4 * i] = x;
        rgba[4 * i + 1] = y;
        rgba[4 * i + 2] = z;
        rgba[4 * i + 3] = alpha[4 * i + 3];
    }
}

Image convertColorSpace(const Image& image, ColorSpace from, ColorSpace to) {
    if (from == to) return image;
    const SpaceConverter source(from);
    const SpaceConverter target(to);
    if (image.channels() == 1) {
        const bool decode = source.encoded, encode = target.encoded;
        // A grey needs no matrix, because both sets of primaries share one white and equal
        // channels stay equal. Only the curve matters, so linear sRGB to linear Display P3 returns
        // the image as it is.
        if (decode == encode) return image;
        // Exactly one of the flags is true here, so a false decode means encode.
        return mapPixels(image, [&](float* px) { px[0] = decode ? srgbDecode(px[0]) : srgbEncode(px[0]); });
    }
    return mapPixels(image, [&](float* px) {
        source.toWorking(px[0], px[1], px[2]);
        target.fromWorking(px[0], px[1], px[2]);
    });
}

Image linearToSRGBToneCurve(const Image& image) {
    // The returned reference is ignored; the call just makes sure the tables exist before the
    // pixel loop starts.
    detail::transferTables();
    return mapPixels(image, [](float* px) {
        px[0] = srgbEncode(px[0]);
        px[1] = srgbEncode(px[1]);
        px[2] = srgbEncode(px[2]);
    });
}

Image sRGBToLinearToneCurve(const Image& image) {
    detail::transferTables();
    return mapPixels(image, [](float* px) {
        px[0] = srgbDecode(px[0]);
        px[1] = srgbDecode(px[1]);
        px[2] = srgbDecode(px[2]);
    });
}

} // namespace imaging
} // namespace lumivale
