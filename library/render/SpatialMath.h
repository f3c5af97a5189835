#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Branch-free maths for the inner loops of the spatial stages, written once for plain floats and for
// the compiler's vector types (GCC/Clang vector extensions), so that a kernel runs N pixels per step on
// whatever vector width its caller is compiled for. The scalar and the vector forms do the same
// operations in the same order, so they give the same bytes. Every helper is forced inline: kernels
// compiled for a wider instruction set take them in with their own target.
// The helpers take and return wide vectors but are always inlined into kernels built for those widths,
// so the calling convention the compiler warns about is never used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lumivale::spatial {

// N lanes of float and of int32 (spelt out per width: the compiler drops a vector size that depends on a
// template parameter).
template <int N>
struct Lanes;
template <>
struct Lanes<1> {
    using F = float;
    using I = std::int32_t;
};
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
    typedef float F __attribute__((vector_size(64)));
    typedef std::int32_t I __attribute__((vector_size(64)));
};
static_assert(sizeof(Lanes<4>::F) == 16 && sizeof(Lanes<8>::I) == 32 && sizeof(Lanes<16>::F) == 64);

template <class F>
using IntsFor = typename Lanes<int(sizeof(F) / sizeof(float))>::I;

template <class F>
[[gnu::always_inline]] inline F load(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class F>
[[gnu::always_inline]] inline void store(float* p, const F& v) {
    std::memcpy(p, &v, sizeof v);
}

// Maximum and minimum in the form the platform's shaders use: a NaN in `a` gives `b` for max(a, b)
// with b a constant, so clamping a NaN gives the lower bound.
template <class F>
[[gnu::always_inline]] inline F maxOf(const F& a, const F& b) {
    return a < b ? b : a;
}
template <class F>
[[gnu::always_inline]] inline F minOf(const F& a, const F& b) {
    return b < a ? b : a;
}
// Clamp into [lo, hi]; NaN gives lo.
template <class F>
[[gnu::always_inline]] inline F clampTo(const F& v, float lo, float hi) {
    return minOf(maxOf(F{} + lo, v), F{} + hi);
}

template <class F>
[[gnu::always_inline]] inline F median3(const F& a, const F& b, const F& c) {
    return maxOf(minOf(a, b), minOf(maxOf(a, b), c));
}

template <class F>
[[gnu::always_inline]] inline IntsFor<F> truncateToInt(const F& v) {
    if constexpr (std::is_same_v<F, float>) return std::int32_t(v);
    else return __builtin_convertvector(v, IntsFor<F>);
}
template <class F>
[[gnu::always_inline]] inline F toFloat(const IntsFor<F>& v) {
    if constexpr (std::is_same_v<F, float>) return float(v);
    else return __builtin_convertvector(v, F);
}

// 2 to the power y, y limited to -126 .. 126 so that the result is a normal float. Degree 6 keeps the
// relative error under 2e-7; degree 4 (enough for weights) under 5e-5.
template <int Degree = 6, class F>
[[gnu::always_inline]] inline F exp2Limited(const F& exponent) {
    const F y = clampTo(exponent, -126.0f, 126.0f);
    // Round to nearest with the float adder; exact for |y| < 2^22.
    const F k = (y + 12582912.0f) - 12582912.0f;
    const F u = (y - k) * 0.693147180559945f; // |u| <= ln 2 / 2
    F p;
    if constexpr (Degree >= 6)
        p = 1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6 + u * (1.0f / 24 + u * (1.0f / 120 + u * (1.0f / 720))))));
    else
        p = 1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6 + u * (1.0f / 24))));
    const IntsFor<F> bits = (truncateToInt(k) + 127) << 23;
    return p * std::bit_cast<F>(bits);
}

// e to the power -x for x >= 0 (about 0 beyond 87), accurate enough for weights.
template <class F>
[[gnu::always_inline]] inline F expNegativeWeight(const F& x) {
    return exp2Limited<4>(x * -1.44269504088896f);
}

// log2 of a positive normal float.
template <class F>
[[gnu::always_inline]] inline F log2Positive(const F& x) {
    using I = IntsFor<F>;
    const I bits = std::bit_cast<I>(x);
    const I exponent = ((bits >> 23) & 0xff) - 127;
    F m = std::bit_cast<F>(I((bits & 0x7fffff) | 0x3f800000)); // 1 <= m < 2
    // Fold m into [sqrt(1/2), sqrt(2)) so the series below converges fast.
    const auto high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    const F e = toFloat<F>(exponent) + (high ? F{} + 1.0f : F{});
    // ln m = 2 atanh t with t = (m - 1) / (m + 1), |t| <= 0.1716.
    const F t = (m - 1.0f) / (m + 1.0f);
    const F t2 = t * t;
    const F ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
    return e + ln * 1.44269504088896f;
}

// x to the power p for x >= 0 and p > 0; inputs below 1e-30 (and NaN) give 0.
template <class F>
[[gnu::always_inline]] inline F powPositive(const F& x, float p) {
    const auto positive = x >= 1e-30f;
    const F safe = positive ? x : F{} + 1.0f;
    const F v = exp2Limited(p * log2Positive(safe));
    return positive ? v : F{};
}

} // namespace lumivale::spatial

#pragma GCC diagnostic pop
