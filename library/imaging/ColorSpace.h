#pragma once

#include "imaging/Image.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumivale {

// The colour spaces the engine converts between. The working space is linearSRGB: linear light with
// sRGB / Rec.709 primaries and D65 white, unbounded. displayP3 is Display P3 primaries with the sRGB
// transfer function; linearDisplayP3 the same primaries in linear light. Encoded spaces use the sRGB
// transfer function mirrored for negative values, so every value has a defined, reversible encoding.
enum class ColorSpace { linearSRGB, sRGB, linearDisplayP3, displayP3 };

// A 3 x 3 colour matrix, row-major: out = m * (r, g, b).
struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    void apply(float& r, float& g, float& b) const {
        const float x = m[0] * r + m[1] * g + m[2] * b;
        const float y = m[3] * r + m[4] * g + m[5] * b;
        const float z = m[6] * r + m[7] * g + m[8] * b;
        r = x;
        g = y;
        b = z;
    }
    // (*this) * other: applying the result equals applying other, then this.
    Matrix3 operator*(const Matrix3& other) const;
    // The inverse, or the identity when the matrix is singular.
    Matrix3 inverted() const;
    bool operator==(const Matrix3&) const = default;
};

namespace imaging {

// The sRGB transfer function (IEC 61966-2-1) on a linear value, mirrored for negatives, in double.
double srgbEncodeExact(double linear);
// Its inverse, mirrored for negatives.
double srgbDecodeExact(double encoded);

namespace detail {
// Piecewise-linear tables over the float exponent and the top mantissa bits, so a power law is read
// with a relative error below 3e-5 and no call to pow. Built once, on first use (thread-safe).
struct TransferTables {
    static constexpr int segmentsPerOctave = 128;
    static constexpr int encodeMinExp = -9;  // 2^-9 < 0.0031308, where the linear toe ends
    static constexpr int decodeMinExp = -5;  // 2^-5 < 0.04045
    static constexpr int maxExp = 8;         // inputs of 256 and above take the exact path
    float encode[(maxExp - encodeMinExp) * segmentsPerOctave + 1];
    float decode[(maxExp - decodeMinExp) * segmentsPerOctave + 1];
};
TransferTables buildTransferTables();
// Inline so the per-value cost is a guard check, not a call.
inline const TransferTables& transferTables() {
    static const TransferTables tables = buildTransferTables();
    return tables;
}

inline float readTable(const float* table, int minExp, float magnitude) {
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int exponent = int(bits >> 23) - 127 - minExp;
    const std::uint32_t mantissa = bits & 0x7fffff;
    const int index = exponent * TransferTables::segmentsPerOctave + int(mantissa >> 16);
    const float frac = float(mantissa & 0xffff) * (1.0f / 65536.0f);
    return table[index] + (table[index + 1] - table[index]) * frac;
}
} // namespace detail

// Fast sRGB encode of a linear value (mirrored for negatives; NaN gives 0).
inline float srgbEncode(float v) {
    const float a = std::fabs(v);
    float e;
    if (!(a > 0.0031308f)) e = a * 12.92f;  // also catches NaN
    else if (a < 256.0f) e = detail::readTable(detail::transferTables().encode, detail::TransferTables::encodeMinExp, a);
    else e = float(srgbEncodeExact(double(a)));
    return std::isnan(v) ? 0.0f : std::copysign(e, v);
}

// Fast sRGB decode of an encoded value to linear light (mirrored for negatives; NaN gives 0).
inline float srgbDecode(float v) {
    const float a = std::fabs(v);
    float l;
    if (!(a > 0.04045f)) l = a * (1.0f / 12.92f);
    else if (a < 256.0f) l = detail::readTable(detail::transferTables().decode, detail::TransferTables::decodeMinExp, a);
    else l = float(srgbDecodeExact(double(a)));
    return std::isnan(v) ? 0.0f : std::copysign(l, v);
}

// Row forms: out[i] = srgbEncode(in[i]) / srgbDecode(in[i]) for n values, bit for bit the same as the
// per-value forms, but vectorised (AVX2 where the processor has it). in and out must not overlap.
void srgbEncodeRow(const float* in, float* out, std::size_t n);
void srgbDecodeRow(const float* in, float* out, std::size_t n);

// Rec.709 luminance of linear RGB: the grey that desaturation produces.
inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// Linear sRGB to linear Display P3 and back (both D65, so white stays white).
const Matrix3& linearSRGBToLinearDisplayP3();
const Matrix3& linearDisplayP3ToLinearSRGB();
// Linear sRGB to CIE XYZ (D65) and back.
const Matrix3& linearSRGBToXYZ();
const Matrix3& xyzToLinearSRGB();

// Converts pixels between the working space and `space`, for use inside one fused pass.
struct SpaceConverter {
    explicit SpaceConverter(ColorSpace space = ColorSpace::linearSRGB);

    // Working space (linear sRGB) to `space`.
    void fromWorking(float& r, float& g, float& b) const {
        if (usesMatrix) toSpace.apply(r, g, b);
        if (encoded) {
            r = srgbEncode(r);
            g = srgbEncode(g);
            b = srgbEncode(b);
        }
    }
    // `space` to the working space.
    void toWorking(float& r, float& g, float& b) const {
        if (encoded) {
            r = srgbDecode(r);
            g = srgbDecode(g);
            b = srgbDecode(b);
        }
        if (usesMatrix) fromSpace.apply(r, g, b);
    }

    // Row forms for whole-image passes, the same values as the per-pixel forms: n RGBA pixels in the
    // working space to three planes (n reds, then n greens, then n blues) in `space`, and back, the
    // back conversion taking alpha from `alpha` (RGBA pixels) and writing RGBA pixels. They use the
    // calling thread's scratch slot 3 (see scratchFloats).
    void fromWorkingRow(const float* rgba, std::size_t n, float* planes) const;
    void toWorkingRow(const float* planes, const float* alpha, std::size_t n, float* rgba) const;

    ColorSpace space;
    bool encoded = false;
    bool usesMatrix = false;
    Matrix3 toSpace;
    Matrix3 fromSpace;
};

// Converts every colour of an image from one space to another; alpha unchanged, values unbounded
// (negatives and values above 1 keep a mirrored, reversible encoding). A one-channel image is grey and
// only takes the transfer function (its primaries cannot change). Parallel over row bands.
Image convertColorSpace(const Image& image, ColorSpace from, ColorSpace to);

// The sRGB transfer function on each colour channel, alpha unchanged (the platform's linear-to-sRGB
// tone curve), and its inverse.
Image linearToSRGBToneCurve(const Image& image);
Image sRGBToLinearToneCurve(const Image& image);

} // namespace imaging
} // namespace lumivale
