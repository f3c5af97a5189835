#include "render/NoiseReduction.h"

#include "imaging/Parallel.h"
#include "imaging/Resample.h"
#include "imaging/LargeBuffer.h"
#include "render/SpatialMath.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

// Kernels pass wide vectors only between functions inlined into one another (see SpatialMath.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lumivale::Renderer {

namespace {

using namespace spatial;

constexpr float encodePower = 1.0f / 2.2f;
constexpr float decodePower = 2.2f;
constexpr float perceptualMax = 64.0f;

inline float luma(float r, float g, float b) { return 0.25f * r + 0.5f * g + 0.25f * b; }
inline int clampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// The kernels below are written once with the vector width as a parameter and built three times: for the
// baseline instruction set, for AVX2 and for AVX-512; the widest the processor has is used. Lanes never
// mix pixels, so a result never depends on the thread count; the instruction set may change its last
// bits (fused multiply-adds).
enum class Width { base, avx2, avx512 };
#if defined(__x86_64__)
Width vectorWidth() {
    static const Width width = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                       __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
                                   ? Width::avx512
                               : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? Width::avx2
                                                                                                 : Width::base;
    return width;
}
#define LUMIVALE_AVX2 [[gnu::target("avx2,fma")]]
#define LUMIVALE_AVX512 [[gnu::target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")]]
#else
Width vectorWidth() { return Width::base; }
#define LUMIVALE_AVX2
#define LUMIVALE_AVX512
#endif

// Defines name##Base, name##Avx2 and name##Avx512: the kernel template `kernel` at 4, 8 and 16 lanes.
#define LUMIVALE_VECTOR_VARIANTS(name, kernel, params, args)                                                   \
    void name##Base params { kernel<4> args; }                                                                \
    LUMIVALE_AVX2 void name##Avx2 params { kernel<8> args; }                                                  \
    LUMIVALE_AVX512 void name##Avx512 params { kernel<16> args; }

// Calls the variant of `name` for the processor's widest vectors.
#define LUMIVALE_DISPATCH(width, name, args)                                                                   \
    switch (width) {                                                                                          \
    case Width::avx512: name##Avx512 args; break;                                                             \
    case Width::avx2: name##Avx2 args; break;                                                                 \
    case Width::base: name##Base args; break;                                                                 \
    }

// Three colour planes of one pyramid level in the perceptual domain; alpha is 1 throughout, so it is not
// stored. Throws std::bad_alloc when the memory is not there (the stage then keeps its input).
struct Planes {
    int width = 0;
    int height = 0;
    imaging::LargeBuffer<float> store;
    float* c[3] = {};

    Planes() = default;
    Planes(int w, int h)
        : width(w), height(h), store(imaging::allocateLargeBuffer<float>(std::size_t(w) * h * 3)) {
        for (int k = 0; k < 3; ++k) c[k] = store.get() + std::size_t(w) * h * k;
    }
    std::size_t size() const { return std::size_t(width) * height; }
    float* row(int k, int y) { return c[k] + std::size_t(width) * y; }
    const float* row(int k, int y) const { return c[k] + std::size_t(width) * y; }
};

// Runs `pass` on each index of [begin, end): N at a time while N fit, then one at a time.
template <int N, class Pass>
[[gnu::always_inline]] inline void lanesThenRest(int begin, int end, const Pass& pass) {
    using F = typename Lanes<N>::F;
    int i = begin;
    for (; i + N <= end; i += N) pass.template operator()<F>(i);
    for (; i < end; ++i) pass.template operator()<float>(i);
}

// ---- Perceptual copy and back --------------------------------------------------------------------------

// v -> clamp(gain v, 0, 64) ^ power, in place over a row.
template <int N>
[[gnu::always_inline]] inline void powerRow(float* v, int count, float gain, float power) {
    lanesThenRest<N>(0, count, [&]<class F>(int i) __attribute__((always_inline)) {
        store(v + i, powPositive(clampTo(load<F>(v + i) * gain, 0.0f, perceptualMax), power));
    });
}

template <int N>
[[gnu::always_inline]] inline void perceptualRows(const Image& image, Planes& p, float gain, int y0, int y1) {
    const int w = p.width;
    for (int y = y0; y < y1; ++y) {
        const float* src = image.row(y);
        for (int k = 0; k < 3; ++k) {
            float* dst = p.row(k, y);
            for (int x = 0; x < w; ++x) dst[x] = src[4 * x + k];
            powerRow<N>(dst, w, gain, encodePower);
        }
    }
}
LUMIVALE_VECTOR_VARIANTS(perceptualRows, perceptualRows, (const Image& image, Planes& p, float gain, int y0, int y1),
                         (image, p, gain, y0, y1))

Planes toPerceptual(const Image& image, float gain) {
    Planes p(image.width(), image.height());
    const Width width = vectorWidth();
    imaging::parallelRows(p.height, [&](int y0, int y1) { LUMIVALE_DISPATCH(width, perceptualRows, (image, p, gain, y0, y1)) });
    return p;
}

template <int N>
[[gnu::always_inline]] inline void linearRows(const Planes& p, Image& out, float inverseGain, int y0, int y1) {
    const int w = p.width;
    std::vector<float> buffer(static_cast<std::size_t>(w));
    for (int y = y0; y < y1; ++y) {
        float* dst = out.mutableRow(y);
        for (int k = 0; k < 3; ++k) {
            std::copy_n(p.row(k, y), w, buffer.data());
            powerRow<N>(buffer.data(), w, 1.0f, decodePower);
            for (int x = 0; x < w; ++x) dst[4 * x + k] = buffer[x] * inverseGain;
        }
        for (int x = 0; x < w; ++x) dst[4 * x + 3] = 1.0f;
    }
}
LUMIVALE_VECTOR_VARIANTS(linearRows, linearRows, (const Planes& p, Image& out, float inverseGain, int y0, int y1),
                         (p, out, inverseGain, y0, y1))

// Back to linear light: negative values (possible after the pyramid join) and values over 64 are clipped
// before the gamma, the gain is divided back out, alpha is 1.
Image toLinear(const Planes& p, const Extent& extent, float inverseGain) {
    Image out = Image::uninitialized(extent, 4);
    if (out.isEmpty()) throw std::bad_alloc();
    const Width width = vectorWidth();
    imaging::parallelRows(p.height, [&](int y0, int y1) { LUMIVALE_DISPATCH(width, linearRows, (p, out, inverseGain, y0, y1)) });
    return out;
}

// ---- Dots against a 3 x 3 median -------------------------------------------------------------------------

// One pass over rows [y0, y1): each pixel that stands out from the median of its 3 x 3 neighbourhood
// (edges repeated) by more than the bar takes the median. The bar rises up to fourfold over lit
// surroundings, where pixels are detail rather than noise.
template <int N>
[[gnu::always_inline]] inline void dotsRows(const Planes& in, Planes& out, float threshold, int y0, int y1) {
    const int w = in.width, h = in.height;
    // Per channel, the sorted column triples (padded by one repeated column each side), then the medians.
    std::vector<float> scratch(std::size_t(w + 2) * 3 + std::size_t(w) * 3);
    float* lo = scratch.data();
    float* mid = lo + (w + 2);
    float* hi = mid + (w + 2);
    float* med[3] = {hi + (w + 2), hi + (w + 2) + w, hi + (w + 2) + 2 * w};
    for (int y = y0; y < y1; ++y) {
        for (int k = 0; k < 3; ++k) {
            const float* a = in.row(k, clampIndex(y - 1, h));
            const float* b = in.row(k, y);
            const float* c = in.row(k, clampIndex(y + 1, h));
            lanesThenRest<N>(0, w, [&]<class F>(int x) __attribute__((always_inline)) {
                const F va = load<F>(a + x), vb = load<F>(b + x), vc = load<F>(c + x);
                const F l = minOf(va, vb), u = maxOf(va, vb);
                store(lo + x + 1, minOf(l, vc));
                store(hi + x + 1, maxOf(u, vc));
                store(mid + x + 1, maxOf(l, minOf(u, vc)));
            });
            lo[0] = lo[1], mid[0] = mid[1], hi[0] = hi[1];
            lo[w + 1] = lo[w], mid[w + 1] = mid[w], hi[w + 1] = hi[w];
            // The 3 x 3 median is the median of the largest low, the middle middle and the smallest high.
            float* m = med[k];
            lanesThenRest<N>(0, w, [&]<class F>(int x) __attribute__((always_inline)) {
                const F maxLo = maxOf(maxOf(load<F>(lo + x), load<F>(lo + x + 1)), load<F>(lo + x + 2));
                const F minHi = minOf(minOf(load<F>(hi + x), load<F>(hi + x + 1)), load<F>(hi + x + 2));
                const F midMid = median3(load<F>(mid + x), load<F>(mid + x + 1), load<F>(mid + x + 2));
                store(m + x, median3(maxLo, midMid, minHi));
            });
        }
        const float *pr = in.row(0, y), *pg = in.row(1, y), *pb = in.row(2, y);
        float *orr = out.row(0, y), *og = out.row(1, y), *ob = out.row(2, y);
        lanesThenRest<N>(0, w, [&]<class F>(int x) __attribute__((always_inline)) {
            const F mr = load<F>(med[0] + x), mg = load<F>(med[1] + x), mb = load<F>(med[2] + x);
            const F r = load<F>(pr + x), g = load<F>(pg + x), b = load<F>(pb + x);
            const F dr = r - mr, dg = g - mg, db = b - mb;
            const F dl = 0.25f * dr + 0.5f * dg + 0.25f * db;
            const F lumaDiff = maxOf(dl, -dl);
            const F worst = maxOf(maxOf(maxOf(dr, -dr), maxOf(dg, -dg)), maxOf(db, -db));
            const F around = 0.25f * mr + 0.5f * mg + 0.25f * mb;
            const F t = clampTo((around - 0.15f) * 4.0f, 0.0f, 1.0f);
            const F bar = threshold * (1.0f + 3.0f * (t * t * (3.0f - 2.0f * t)));
            const auto dot = (lumaDiff > bar) | (worst > 1.6f * bar);
            store(orr + x, dot ? mr : r);
            store(og + x, dot ? mg : g);
            store(ob + x, dot ? mb : b);
        });
    }
}
LUMIVALE_VECTOR_VARIANTS(dotsRows, dotsRows, (const Planes& in, Planes& out, float threshold, int y0, int y1),
                         (in, out, threshold, y0, y1))

void removeDots(Planes& image, int passes, float threshold) {
    if (!(threshold > 0) || passes <= 0) return;
    Planes other(image.width, image.height);
    const Width width = vectorWidth();
    for (int pass = 0; pass < passes; ++pass) {
        imaging::parallelRows(image.height, [&](int y0, int y1) {
            LUMIVALE_DISPATCH(width, dotsRows, (image, other, threshold, y0, y1))
        });
        std::swap(image, other);
    }
}

// ---- Non-local means ---------------------------------------------------------------------------------------

// Search window radius 3 (7 x 7; each of the 24 offsets of one half serves its mirror too); patch
// distances are weighted by a Gaussian of sigma 1.3, cut at three sigma.
constexpr int searchRadius = 3;
constexpr int patchRadius = 4;
constexpr double patchSigma = 1.3;
constexpr int tileRows = 64;
constexpr int tileCols = 256;

struct PatchKernel {
    float w[2 * patchRadius + 1];
    PatchKernel() {
        double sum = 0, v[2 * patchRadius + 1];
        for (int i = -patchRadius; i <= patchRadius; ++i)
            sum += v[i + patchRadius] = std::exp(-i * i / (2 * patchSigma * patchSigma));
        for (int i = 0; i <= 2 * patchRadius; ++i) w[i] = float(v[i] / sum);
    }
};

// The accumulate kernel's weight of a neighbour at patch distance d: exp(-max(d - floorLevel, 0) / h2).
struct Weighing {
    float floorLevel = 0;
    float inverseH2 = 0;
};

struct NonLocalMeans {
    const Planes& in;
    const float* luma; // luma plane of `in`
    Planes& out;
    Weighing lumaW, colorW;
    PatchKernel kernel;
};

struct TileScratch {
    std::vector<float> buffer;
};

// Row accumulators of a tile and where one row's neighbours come from; every pointer starts at the
// first column of the run.
struct AccumulateRun {
    float* sumL;
    float* totalL;
    float* sumR;
    float* sumG;
    float* sumB;
    float* totalC;
    const float* lumaHere;   // luma weights at the pixels
    const float* lumaThere;  // luma weights at the mirrored neighbours
    const float* colorHere;
    const float* colorThere;
    const float* minus[4];   // luma, red, green, blue of the neighbours at -o
    const float* plus[4];    // the same at +o
};

// One run of columns whose neighbours need no clamping: both neighbours' contributions to every sum, in
// one pass so that each accumulator is read and written once per offset.
template <int N, bool Chroma>
[[gnu::always_inline]] inline void accumulateRun(const AccumulateRun& a, int count) {
    lanesThenRest<N>(0, count, [&]<class F>(int i) __attribute__((always_inline)) {
        const F lh = load<F>(a.lumaHere + i), lt = load<F>(a.lumaThere + i);
        store(a.sumL + i, load<F>(a.sumL + i) + (lh * load<F>(a.minus[0] + i) + lt * load<F>(a.plus[0] + i)));
        store(a.totalL + i, load<F>(a.totalL + i) + (lh + lt));
        if constexpr (Chroma) {
            const F ch = load<F>(a.colorHere + i), ct = load<F>(a.colorThere + i);
            store(a.sumR + i, load<F>(a.sumR + i) + (ch * load<F>(a.minus[1] + i) + ct * load<F>(a.plus[1] + i)));
            store(a.sumG + i, load<F>(a.sumG + i) + (ch * load<F>(a.minus[2] + i) + ct * load<F>(a.plus[2] + i)));
            store(a.sumB + i, load<F>(a.sumB + i) + (ch * load<F>(a.minus[3] + i) + ct * load<F>(a.plus[3] + i)));
            store(a.totalC + i, load<F>(a.totalC + i) + (ch + ct));
        }
    });
}

// One tile [y0, y1) x [x0, x1) of the luma and colour passes, which share their patch distances. Per
// offset o the tile computes the distance of every pixel to its neighbour at -o over the tile and its
// apron, blurs it into the patch distance, turns that into the two weights once per pixel, and feeds each
// pixel both its neighbour at -o (weight at the pixel) and its mirror at +o (weight at +o: the same pair of
// patches).
template <int N, bool Chroma>
[[gnu::always_inline]] inline void nonLocalMeansTile(const NonLocalMeans& job, int y0, int y1, int x0, int x1,
                                                     TileScratch& scratch) {
    const Planes& in = job.in;
    const float* lumaPlane = job.luma;
    const int w = in.width, h = in.height;
    const int n = searchRadius, b = patchRadius;
    const int rows = y1 - y0, cols = x1 - x0;
    // Weights are needed at the tile and at its mirrored neighbours (up to n rows below, n columns either
    // side), clamped to the image.
    const int dpRows = std::min(y1 + n, h) - y0;
    const int dpX0 = std::max(x0 - n, 0);
    const int dpCols = std::min(x1 + n, w) - dpX0;
    const int distRows = dpRows + 2 * b, distCols = dpCols + 2 * b;
    const std::size_t dpSize = std::size_t(dpRows) * dpCols;

    const std::size_t tileSize = std::size_t(rows) * cols;
    const std::size_t need = std::size_t(distRows) * distCols + std::size_t(distRows) * dpCols + dpSize * 2 +
                             tileSize * (Chroma ? 6 : 2);
    if (scratch.buffer.size() < need) scratch.buffer.resize(need);
    float* at = scratch.buffer.data();
    auto take = [&](std::size_t count) {
        float* p = at;
        at += count;
        return p;
    };
    float* dist = take(std::size_t(distRows) * distCols);
    float* across = take(std::size_t(distRows) * dpCols);
    float* weightL = take(dpSize);
    float* weightC = Chroma ? take(dpSize) : nullptr;
    float* sumL = take(tileSize);
    float* totalL = take(tileSize);
    float* sumR = Chroma ? take(tileSize) : nullptr;
    float* sumG = Chroma ? take(tileSize) : nullptr;
    float* sumB = Chroma ? take(tileSize) : nullptr;
    float* totalC = Chroma ? take(tileSize) : nullptr;

    // The centre pixel counts with weight 1.
    for (int ly = 0; ly < rows; ++ly) {
        const std::size_t t = std::size_t(ly) * cols;
        const int y = y0 + ly;
        std::copy_n(lumaPlane + std::size_t(y) * w + x0, cols, sumL + t);
        std::fill_n(totalL + t, cols, 1.0f);
        if constexpr (Chroma) {
            std::copy_n(in.row(0, y) + x0, cols, sumR + t);
            std::copy_n(in.row(1, y) + x0, cols, sumG + t);
            std::copy_n(in.row(2, y) + x0, cols, sumB + t);
            std::fill_n(totalC + t, cols, 1.0f);
        }
    }

    const float* kw = job.kernel.w;
    for (int oy = 0; oy <= n; ++oy) {
        for (int ox = -n; ox <= n; ++ox) {
            if (oy == 0 && ox <= 0) continue;

            // Distance of each pixel to its neighbour at -o, at clamped positions (edges repeat), over the
            // weights' area plus the blur's apron.
            const int distX0 = dpX0 - b;
            // Columns where both the pixel and its neighbour lie inside the image need no clamping.
            const int fastBegin = std::clamp(std::max(-distX0, ox - distX0), 0, distCols);
            const int fastEnd = std::clamp(std::min(w - distX0, w + ox - distX0), fastBegin, distCols);
            for (int k = 0; k < distRows; ++k) {
                const int yy = clampIndex(y0 - b + k, h);
                const int yn = clampIndex(yy - oy, h);
                const float *ar = in.row(0, yy), *ag = in.row(1, yy), *ab = in.row(2, yy);
                const float *nr = in.row(0, yn), *ng = in.row(1, yn), *nb = in.row(2, yn);
                float* drow = dist + std::size_t(k) * distCols;
                auto slow = [&](int m) {
                    const int xx = clampIndex(distX0 + m, w);
                    const int xn = clampIndex(xx - ox, w);
                    const float er = ar[xx] - nr[xn], eg = ag[xx] - ng[xn], eb = ab[xx] - nb[xn];
                    drow[m] = 0.25f * er * er + 0.5f * eg * eg + 0.25f * eb * eb;
                };
                for (int m = 0; m < fastBegin; ++m) slow(m);
                const float *pr = ar + distX0, *pg = ag + distX0, *pb = ab + distX0;
                const float *qr = nr + distX0 - ox, *qg = ng + distX0 - ox, *qb = nb + distX0 - ox;
                for (int m = fastBegin; m < fastEnd; ++m) {
                    const float er = pr[m] - qr[m], eg = pg[m] - qg[m], eb = pb[m] - qb[m];
                    drow[m] = 0.25f * er * er + 0.5f * eg * eg + 0.25f * eb * eb;
                }
                for (int m = fastEnd; m < distCols; ++m) slow(m);
            }

            // Gaussian-weighted patch: blur across, then down.
            for (int k = 0; k < distRows; ++k) {
                const float* src = dist + std::size_t(k) * distCols + b;
                float* dst = across + std::size_t(k) * dpCols;
                for (int j = 0; j < dpCols; ++j) {
                    float v = kw[b] * src[j];
                    for (int t = 1; t <= b; ++t) v += kw[b + t] * (src[j - t] + src[j + t]);
                    dst[j] = v;
                }
            }
            for (int r = 0; r < dpRows; ++r) {
                const float* centre = across + std::size_t(r + b) * dpCols;
                float* dst = weightL + std::size_t(r) * dpCols;
                for (int j = 0; j < dpCols; ++j) {
                    float v = kw[b] * centre[j];
                    for (int t = 1; t <= b; ++t)
                        v += kw[b + t] * (centre[j - std::ptrdiff_t(t) * dpCols] + centre[j + std::ptrdiff_t(t) * dpCols]);
                    dst[j] = v;
                }
            }

            // Patch distance to weights, once per pixel for both passes.
            const Weighing lw = job.lumaW, cw = job.colorW;
            lanesThenRest<N>(0, int(dpSize), [&]<class F>(int i) __attribute__((always_inline)) {
                const F d = load<F>(weightL + i);
                if constexpr (Chroma)
                    store(weightC + i, expNegativeWeight(maxOf(d - cw.floorLevel, F{}) * cw.inverseH2));
                store(weightL + i, expNegativeWeight(maxOf(d - lw.floorLevel, F{}) * lw.inverseH2));
            });

            // Accumulate the neighbour at -o and the mirror neighbour at +o. Columns whose neighbours lie
            // inside the image run as plain vector loops; the few at the sides clamp.
            const int fastX0 = std::clamp(std::abs(ox), x0, x1);
            const int fastX1 = std::clamp(w - std::abs(ox), fastX0, x1);
            const int fastCount = fastX1 - fastX0;
            for (int ly = 0; ly < rows; ++ly) {
                const int y = y0 + ly;
                const int yMinus = clampIndex(y - oy, h);
                const int yPlus = clampIndex(y + oy, h);
                const std::size_t sumRow = std::size_t(ly) * cols;
                const std::size_t hereRow = std::size_t(ly) * dpCols, thereRow = std::size_t(yPlus - y0) * dpCols;
                const float* minusRows[4] = {lumaPlane + std::size_t(yMinus) * w, in.row(0, yMinus), in.row(1, yMinus),
                                             in.row(2, yMinus)};
                const float* plusRows[4] = {lumaPlane + std::size_t(yPlus) * w, in.row(0, yPlus), in.row(1, yPlus),
                                            in.row(2, yPlus)};
                // Runs [x0, fastX0) and [fastX1, x1) clamp their neighbours one column at a time.
                auto clamped = [&](int x) {
                    const int xm = clampIndex(x - ox, w), xp = clampIndex(x + ox, w);
                    const std::size_t i = sumRow + (x - x0);
                    const float a = weightL[hereRow + (x - dpX0)], c = weightL[thereRow + (xp - dpX0)];
                    sumL[i] += a * minusRows[0][xm] + c * plusRows[0][xp];
                    totalL[i] += a + c;
                    if constexpr (Chroma) {
                        const float ac = weightC[hereRow + (x - dpX0)], cc = weightC[thereRow + (xp - dpX0)];
                        sumR[i] += ac * minusRows[1][xm] + cc * plusRows[1][xp];
                        sumG[i] += ac * minusRows[2][xm] + cc * plusRows[2][xp];
                        sumB[i] += ac * minusRows[3][xm] + cc * plusRows[3][xp];
                        totalC[i] += ac + cc;
                    }
                };
                for (int x = x0; x < fastX0; ++x) clamped(x);
                if (fastCount > 0) {
                    const std::size_t i = sumRow + (fastX0 - x0);
                    AccumulateRun run{sumL + i,
                                      totalL + i,
                                      Chroma ? sumR + i : nullptr,
                                      Chroma ? sumG + i : nullptr,
                                      Chroma ? sumB + i : nullptr,
                                      Chroma ? totalC + i : nullptr,
                                      weightL + hereRow + (fastX0 - dpX0),
                                      weightL + thereRow + (fastX0 + ox - dpX0),
                                      Chroma ? weightC + hereRow + (fastX0 - dpX0) : nullptr,
                                      Chroma ? weightC + thereRow + (fastX0 + ox - dpX0) : nullptr,
                                      {},
                                      {}};
                    for (int k = 0; k < 4; ++k) {
                        run.minus[k] = minusRows[k] + (fastX0 - ox);
                        run.plus[k] = plusRows[k] + (fastX0 + ox);
                    }
                    accumulateRun<N, Chroma>(run, fastCount);
                }
                for (int x = std::max(fastX1, fastX0); x < x1; ++x) clamped(x);
            }
        }
    }

    // Normalise and merge: the colour of the colour pass (or of the level itself) with the luma of the luma
    // pass. The weight totals are at least 1 (the centre), so the divisions are safe.
    for (int ly = 0; ly < rows; ++ly) {
        const int y = y0 + ly;
        const std::size_t t = std::size_t(ly) * cols;
        const float *cr = in.row(0, y) + x0, *cg = in.row(1, y) + x0, *cb = in.row(2, y) + x0;
        float *orr = job.out.row(0, y) + x0, *og = job.out.row(1, y) + x0, *ob = job.out.row(2, y) + x0;
        lanesThenRest<N>(0, cols, [&]<class F>(int x) __attribute__((always_inline)) {
            const F light = load<F>(sumL + t + x) / load<F>(totalL + t + x);
            F r, g, b;
            if constexpr (Chroma) {
                const F norm = 1.0f / load<F>(totalC + t + x);
                r = load<F>(sumR + t + x) * norm;
                g = load<F>(sumG + t + x) * norm;
                b = load<F>(sumB + t + x) * norm;
            } else {
                r = load<F>(cr + x), g = load<F>(cg + x), b = load<F>(cb + x);
            }
            const F shift = light - (0.25f * r + 0.5f * g + 0.25f * b);
            store(orr + x, r + shift);
            store(og + x, g + shift);
            store(ob + x, b + shift);
        });
    }
}

template <int N>
[[gnu::always_inline]] inline void lumaTile(const NonLocalMeans& job, int y0, int y1, int x0, int x1, TileScratch& scratch) {
    nonLocalMeansTile<N, false>(job, y0, y1, x0, x1, scratch);
}
template <int N>
[[gnu::always_inline]] inline void lumaChromaTile(const NonLocalMeans& job, int y0, int y1, int x0, int x1,
                                                  TileScratch& scratch) {
    nonLocalMeansTile<N, true>(job, y0, y1, x0, x1, scratch);
}
LUMIVALE_VECTOR_VARIANTS(lumaTile, lumaTile, (const NonLocalMeans& job, int y0, int y1, int x0, int x1, TileScratch& scratch),
                         (job, y0, y1, x0, x1, scratch))
LUMIVALE_VECTOR_VARIANTS(lumaChromaTile, lumaChromaTile,
                         (const NonLocalMeans& job, int y0, int y1, int x0, int x1, TileScratch& scratch),
                         (job, y0, y1, x0, x1, scratch))

// One level cleaned: luma from a non-local means of strength s with floor factor k; colour, when its share
// is 0.05 or more, from a pass of strength colorFactor x s with floor factor 0.7.
Planes cleanLevel(const Planes& level, float s, float k, float colorShare, float colorFactor) {
    const int w = level.width, h = level.height;
    Planes out(w, h);
    if (w <= 8 || h <= 8 || !(s > 0)) {
        std::copy_n(level.store.get(), level.size() * 3, out.store.get());
        return out;
    }
    const bool chroma = colorShare >= 0.05f && colorFactor * s > 0;
    const float sc = colorFactor * s;

    const auto lumaPlane = imaging::allocateLargeBuffer<float>(level.size());
    imaging::parallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* dst = lumaPlane.get() + std::size_t(y) * w;
            const float *r = level.row(0, y), *g = level.row(1, y), *b = level.row(2, y);
            for (int x = 0; x < w; ++x) dst[x] = luma(r[x], g[x], b[x]);
        }
    });

    const NonLocalMeans job{level,
                            lumaPlane.get(),
                            out,
                            Weighing{2 * s * s, 1.0f / (k * s * s)},
                            chroma ? Weighing{2 * sc * sc, 1.0f / (0.7f * sc * sc)} : Weighing{},
                            PatchKernel()};
    const Width width = vectorWidth();
    const int tilesAcross = (w + tileCols - 1) / tileCols;
    const int tilesDown = (h + tileRows - 1) / tileRows;
    imaging::parallelBands(tilesAcross * tilesDown, 1, [&](int first, int last) {
        thread_local TileScratch scratch;
        for (int tile = first; tile < last; ++tile) {
            const int ty = tile / tilesAcross, tx = tile % tilesAcross;
            const int y0 = ty * tileRows, y1 = std::min(h, y0 + tileRows);
            const int x0 = tx * tileCols, x1 = std::min(w, x0 + tileCols);
            if (chroma) {
                LUMIVALE_DISPATCH(width, lumaChromaTile, (job, y0, y1, x0, x1, scratch))
            } else {
                LUMIVALE_DISPATCH(width, lumaTile, (job, y0, y1, x0, x1, scratch))
            }
        }
    });
    return out;
}

// ---- Pyramid -------------------------------------------------------------------------------------------------

// Exact 2 x 2 means, pairs counted from the bottom-left corner (an odd top row and right column drop out).
Planes halfLevel(const Planes& in) {
    Planes out(in.width / 2, in.height / 2);
    const int skip = in.height % 2;
    imaging::parallelRows(out.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int k = 0; k < 3; ++k) {
                const float* a = in.row(k, skip + 2 * y);
                const float* b = in.row(k, skip + 2 * y + 1);
                float* dst = out.row(k, y);
                for (int x = 0; x < out.width; ++x) dst[x] = ((a[2 * x] + a[2 * x + 1]) + (b[2 * x] + b[2 * x + 1])) * 0.25f;
            }
    });
    return out;
}

// fine + up(coarseClean) - up(half(fine)), with up the linear 2x enlargement about the bottom-left corner
// over repeated edges. Both enlargements share their sampling, so the difference is enlarged once; the
// fine level is changed in place.
Planes joinLevel(Planes fine, const Planes& coarseClean) {
    Planes band = halfLevel(fine);
    const int cw = band.width, ch = band.height;
    imaging::parallelRows(ch, [&](int y0, int y1) {
        for (int k = 0; k < 3; ++k) {
            float* d = band.row(k, y0);
            const float* c = coarseClean.row(k, y0);
            for (std::size_t i = 0; i < std::size_t(cw) * (y1 - y0); ++i) d[i] = c[i] - d[i];
        }
    });
    const int w = fine.width, offset = fine.height % 2;
    imaging::parallelRows(fine.height, [&](int y0, int y1) {
        std::vector<float> across(static_cast<std::size_t>(cw)), up(static_cast<std::size_t>(w));
        for (int y = y0; y < y1; ++y) {
            // Row y (and column x) of the fine level sits at (y - offset) / 2 - 0.25 of the coarse one.
            const double q = (y - offset) * 0.5 - 0.25;
            const int j0 = int(std::floor(q));
            const float frac = float(q - j0);
            const int rowA = clampIndex(j0, ch), rowB = clampIndex(j0 + 1, ch);
            for (int k = 0; k < 3; ++k) {
                const float* a = band.row(k, rowA);
                const float* b = band.row(k, rowB);
                float* v = across.data();
                for (int x = 0; x < cw; ++x) v[x] = (1 - frac) * a[x] + frac * b[x];
                // Even columns lean on the coarse column to their left, odd ones on the one to their right.
                for (int i = 0; i < cw; ++i) {
                    up[2 * i] = 0.75f * v[i] + 0.25f * v[std::max(i - 1, 0)];
                    up[2 * i + 1] = 0.75f * v[i] + 0.25f * v[std::min(i + 1, cw - 1)];
                }
                if (w > 2 * cw) up[w - 1] = v[cw - 1];
                float* f = fine.row(k, y);
                for (int x = 0; x < w; ++x) f[x] += up[x];
            }
        }
    });
    return fine;
}

} // namespace

Image denoise(const Image& image, bool clumps, double amount, double resolutionScale, double detail, double color,
              double gain) {
    if (!(amount > 0) || image.isEmpty() || image.channels() != 4) return image;
    const Extent e = image.extent();
    if (e.width <= 8 || e.height <= 8) return image;

    const double lowest = clumps ? 0.5 : 0.05;
    const double scale = std::isnan(resolutionScale) ? 1.0 : std::clamp(resolutionScale, lowest, 1.0);
    const double h = std::min(amount, 100.0) / 100.0 * 0.1 * scale;
    if (h <= 0.002) return image;
    const double g = std::isnan(gain) ? 1.0 : std::clamp(gain, 1.0, 16.0);

    // Values that are not numbers act as no detail kept and no colour pass.
    if (std::isnan(detail)) detail = 0;
    if (std::isnan(color)) color = 0;
    const double k = std::max(detail <= 0 ? 1.4 : 1.4 - std::min(detail, 100.0) / 100.0 * 1.4, 0.15);
    const double share = color <= 0 ? 0.0 : std::min(color, 100.0) / 50.0;
    const double colorFactor = share <= 1 ? 2 * share : (share - 1) * 4 + 2;

    try {
        Planes p = toPerceptual(image, float(g));
        if (clumps) removeDots(p, 2, float(0.75 * h));
        auto clean = [&](const Planes& level, double strength) {
            return cleanLevel(level, float(strength), float(k), float(share), float(colorFactor));
        };
        Planes result = clean(p, h);
        if (clumps && e.width >= 256 && e.height >= 256) {
            // Coarse grain: the half and quarter levels are cleaned too and give the low frequencies.
            Planes half = halfLevel(p);
            p = Planes(); // no further reader
            const Planes quarter = halfLevel(half);
            const Planes quarterClean = clean(quarter, 0.6 * h);
            Planes halfClean = clean(half, 0.8 * h);
            half = Planes();
            result = joinLevel(std::move(result), joinLevel(std::move(halfClean), quarterClean));
        }
        return toLinear(result, e, float(1.0 / g));
    } catch (const std::bad_alloc&) {
        return image;
    }
}

Image downsampleHalf(const Image& image) {
    if (image.isEmpty()) return image;
    if (image.width() / 2 >= 1 && image.height() / 2 >= 1) {
        Image half = imaging::boxHalf(image, imaging::HalfAnchor::bottom);
        if (!half.isEmpty()) return half;
    }
    return imaging::lanczosScale(image, 0.5);
}

} // namespace lumivale::Renderer
