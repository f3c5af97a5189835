#include "render/GuidedFilter.h"

#include "imaging/GaussianBlur.h"
#include "imaging/Parallel.h"
#include "render/MaskPlanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Renderer {

namespace {

// A Gaussian of this many reduced pixels per standard deviation or more is smooth enough to be
// interpolated between reduced pixels.
constexpr double reducedPixelsPerSigma = 4.0;

struct Finish {
    bool clamp = false;
    const ColorCurves* curve = nullptr;
    float operator()(float v) const {
        if (!clamp) return v;
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return curve ? curve->lookup(v, 0) : v;
    }
};

// A from the four means (I, p, I p, I I), B from A; both for one pixel.
inline void coefficients(const float* m, float eps, float& a, float& b) {
    const float mI = m[0], mP = m[1], mIP = m[2], mII = m[3];
    const float variance = std::max(mII - mI * mI, 0.0f);
    a = (mIP - mI * mP) / (variance + eps);
    b = mP - a * mI;
}

Image fullSize(const Image& p, const Image& g, double r, float eps, const Finish& finish) {
    const Extent e = p.extent();
    // The four means that A needs come from one blur of the packed planes (I, p, I p, I I).
    Image packed = Image::uninitialized(e, 4);
    if (packed.isEmpty()) return {};
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* gi = g.row(y);
            const float* pi = p.row(y);
            float* out = packed.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                out[4 * x] = gi[x];
                out[4 * x + 1] = pi[x];
                out[4 * x + 2] = gi[x] * pi[x];
                out[4 * x + 3] = gi[x] * gi[x];
            }
        }
    });
    const Image means = imaging::gaussianBlur(packed, r);
    Image ab = Image::uninitialized(e, 4);
    if (ab.isEmpty()) return {};
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* m = means.row(y);
            float* out = ab.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                coefficients(m + 4 * x, eps, out[4 * x], out[4 * x + 1]);
                out[4 * x + 2] = out[4 * x + 3] = 0;
            }
        }
    });
    const Image meanAB = imaging::gaussianBlur(ab, r);
    Image result = Image::uninitialized(e, 1);
    if (result.isEmpty()) return {};
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* m = meanAB.row(y);
            const float* gi = g.row(y);
            float* out = result.mutableRow(y);
            for (int x = 0; x < e.width; ++x) out[x] = finish(m[4 * x] * gi[x] + m[4 * x + 1]);
        }
    });
    return result;
}

// The means taken on planes reduced by factor x factor blocks (partial blocks at the right and bottom
// average what they hold), the coefficients found and smoothed there, and read back bilinearly. The planes
// are first extended by four standard deviations of repeated edge pixels, so the reduced blurs see the
// edges as full-size ones do.
Image reduced(const Image& p, const Image& g, double r, float eps, int factor, const Finish& finish) {
    const Extent e = p.extent();
    const int pad = int(std::ceil(4 * r / factor)) * factor;
    const int pw = e.width + 2 * pad, ph = e.height + 2 * pad;
    const int rw = (pw + factor - 1) / factor, rh = (ph + factor - 1) / factor;
    Image packed = Image::uninitialized(Extent{0, 0, rw, rh}, 4);
    if (packed.isEmpty()) return {};
    imaging::parallelBands(rh, 4, [&](int j0, int j1) {
        std::vector<double> sums(static_cast<std::size_t>(rw) * 4);
        std::vector<float> gRow(static_cast<std::size_t>(pw)), pRow(static_cast<std::size_t>(pw));
        for (int j = j0; j < j1; ++j) {
            std::fill(sums.begin(), sums.end(), 0.0);
            const int y0 = j * factor, y1 = std::min(ph, y0 + factor);
            for (int y = y0; y < y1; ++y) {
                const int sy = std::clamp(y - pad, 0, e.height - 1);
                MaskPlanes::padRow(g.row(sy), e.width, pad, gRow.data());
                MaskPlanes::padRow(p.row(sy), e.width, pad, pRow.data());
                for (int i = 0; i < rw; ++i) {
                    double* s = &sums[std::size_t(i) * 4];
                    const int x1 = std::min(pw, (i + 1) * factor);
                    for (int x = i * factor; x < x1; ++x) {
                        const double gv = gRow[std::size_t(x)], pv = pRow[std::size_t(x)];
                        s[0] += gv;
                        s[1] += pv;
                        s[2] += gv * pv;
                        s[3] += gv * gv;
                    }
                }
            }
            float* out = packed.mutableRow(j);
            for (int i = 0; i < rw; ++i) {
                const double count = double(std::min(pw, (i + 1) * factor) - i * factor) * (y1 - y0);
                for (int c = 0; c < 4; ++c) out[4 * i + c] = float(sums[std::size_t(i) * 4 + c] / count);
            }
        }
    });
    // The block average already spreads by (f^2 - 1) / 12 and the read-back by f^2 / 6 (in full-size
    // pixels squared); the blurs make up the rest of r^2.
    const double f2 = double(factor) * factor;
    const Image means = imaging::gaussianBlur(packed, std::sqrt(std::max(0.0, r * r - (f2 - 1) / 12)) / factor);
    Image ab = Image::uninitialized(packed.extent(), 4);
    if (ab.isEmpty()) return {};
    for (int j = 0; j < rh; ++j) {
        const float* m = means.row(j);
        float* out = ab.mutableRow(j);
        for (int i = 0; i < rw; ++i) {
            coefficients(m + 4 * i, eps, out[4 * i], out[4 * i + 1]);
            out[4 * i + 2] = out[4 * i + 3] = 0;
        }
    }
    const Image meanAB = imaging::gaussianBlur(ab, std::sqrt(std::max(0.0, r * r - f2 / 6)) / factor);

    // Full-size pixel centres among the reduced ones.
    const auto position = [&](int x) { return (x + pad + 0.5) / factor - 0.5; };
    const std::vector<MaskPlanes::Tap> across = MaskPlanes::taps(e.width, rw, position);
    const std::vector<MaskPlanes::Tap> down = MaskPlanes::taps(e.height, rh, position);
    Image result = Image::uninitialized(e, 1);
    if (result.isEmpty()) return {};
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const MaskPlanes::Tap& t = down[std::size_t(y)];
            const float* r0 = meanAB.row(t.i0);
            const float* r1 = meanAB.row(t.i1);
            const float* gi = g.row(y);
            float* out = result.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                const MaskPlanes::Tap& s = across[std::size_t(x)];
                const float a = MaskPlanes::bilinear(r0, r1, s, t, 4);
                const float b = MaskPlanes::bilinear(r0 + 1, r1 + 1, s, t, 4);
                out[x] = finish(a * gi[x] + b);
            }
        }
    });
    return result;
}

Image filter(const Image& input, const Image& guide, double radius, double epsilon, const Finish& finish) {
    const Extent e = input.extent();
    if (input.isEmpty()) return input;
    if (e.width <= 2 || e.height <= 2) {
        // Too small to filter: the input goes on as it is, only finished.
        return finish.clamp ? MaskPlanes::map(MaskPlanes::redPlane(input), finish) : input;
    }
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.5, imaging::maxBlurSigma) : 0.5;
    const float eps = std::isfinite(epsilon) ? float(epsilon) : 0.0f;
    const Image p = MaskPlanes::redPlane(input);
    const Image g = MaskPlanes::redPlaneOver(guide, e);
    if (p.isEmpty() || g.isEmpty()) return input;
    const int factor = int(std::min<double>(std::floor(r / reducedPixelsPerSigma), std::min(e.width, e.height) / 2));
    Image out = factor >= 2 ? reduced(p, g, r, eps, factor, finish) : fullSize(p, g, r, eps, finish);
    if (out.isEmpty()) return finish.clamp ? MaskPlanes::map(p, finish) : input;
    return out;
}

} // namespace

Image guidedFilter(const Image& input, const Image& guide, double radius, double epsilon) {
    return filter(input, guide, radius, epsilon, Finish{});
}

Image guidedFilterClamped(const Image& input, const Image& guide, double radius, double epsilon,
                          const ColorCurves* curve) {
    return filter(input, guide, radius, epsilon, Finish{true, curve});
}

} // namespace lumivale::Renderer
