#include "imaging/GaussianBlur.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::imaging {

namespace {

constexpr double firMaxSigma = 4.0;
constexpr int columnStrip = 64;  // floats per column strip of the vertical recursive pass

// Row kernels of the sampled-kernel passes, built for AVX2 too and picked at load time (element-wise, so
// both builds give the same bytes).
__attribute__((target_clones("avx2", "default"))) void scaled(float* __restrict dst, const float* __restrict src,
                                                              float w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = w * src[i];
}

__attribute__((target_clones("avx2", "default"))) void addPair(float* __restrict dst, const float* a, const float* b,
                                                               float w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] += w * (a[i] + b[i]);
}

// Inputs are read through this: NaN counts as 0 and magnitudes stop at 1e18, so one broken pixel cannot
// overflow a sum or spread through a recursive filter into every pixel of its row and column.
inline float sane(float v) { return v == v ? std::clamp(v, -1e18f, 1e18f) : 0.0f; }

// ---- Exact sampled kernel -------------------------------------------------------------------------

// Half of a normalised sampled Gaussian: w[0] is the centre, w[k] the weight at distance k.
std::vector<float> halfKernel(double sigma) {
    const int radius = std::max(1, int(std::ceil(4.0 * sigma)));
    std::vector<double> w(radius + 1);
    double sum = 0;
    for (int k = 0; k <= radius; ++k) {
        w[k] = std::exp(-double(k) * k / (2.0 * sigma * sigma));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    std::vector<float> out(radius + 1);
    for (int k = 0; k <= radius; ++k) out[k] = float(w[k] / sum);
    return out;
}

void firRows(const Image& in, Image& out, const std::vector<float>& w) {
    const int radius = int(w.size()) - 1;
    const int width = in.width();
    const int c = in.channels();
    parallelRows(in.height(), [&](int y0, int y1) {
        float* p = scratchFloats(std::size_t(width + 2 * radius) * c, 0);
        for (int y = y0; y < y1; ++y) {
            const float* src = in.row(y);
            for (int i = 0; i < radius; ++i)
                for (int ch = 0; ch < c; ++ch) {
                    p[i * c + ch] = sane(src[ch]);
                    p[(radius + width + i) * c + ch] = sane(src[(width - 1) * c + ch]);
                }
            const std::size_t n = std::size_t(width) * c;
            for (std::size_t i = 0; i < n; ++i) p[std::size_t(radius) * c + i] = sane(src[i]);
            float* dst = out.mutableRow(y);
            const float* centre = p + std::size_t(radius) * c;
            scaled(dst, centre, w[0], n);
            for (int k = 1; k <= radius; ++k)
                addPair(dst, centre - std::size_t(k) * c, centre + std::size_t(k) * c, w[k], n);
        }
    });
}

void firColumns(const Image& in, Image& out, const std::vector<float>& w) {
    const int radius = int(w.size()) - 1;
    const int height = in.height();
    const std::size_t n = in.floatsPerRow();
    parallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* dst = out.mutableRow(y);
            const float* centre = in.row(y);
            scaled(dst, centre, w[0], n);
            for (int k = 1; k <= radius; ++k)
                addPair(dst, in.row(std::max(0, y - k)), in.row(std::min(height - 1, y + k)), w[k], n);
        }
    });
}

// ---- Deriche's recursive filter -------------------------------------------------------------------

// One second-order section of the causal filter, y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1] - a2 y[n-2], and
// its anticausal mirror without the centre tap, y[n] = c1 x[n+1] + c2 x[n+2] - a1 y[n+1] - a2 y[n+2].
struct Section {
    double b0, b1, c1, c2, a1, a2;
    double causalGain() const { return (b0 + b1) / (1 + a1 + a2); }
    double anticausalGain() const { return (c1 + c2) / (1 + a1 + a2); }
};

// The Gaussian written as two damped cosine pairs (Deriche 1993, fourth order), scaled to sigma and
// normalised so that the whole filter has a gain of exactly 1.
struct Deriche {
    Section s[2];
};

Deriche derichePlan(double sigma) {
    // e^(-b x) (a cos(w x) + c sin(w x)) with x in units of sigma.
    const double terms[2][4] = {{1.680, 3.735, 1.783, 0.6318}, {-0.6803, -0.2598, 1.723, 1.997}};
    Deriche d{};
    double gain = 0;
    for (int i = 0; i < 2; ++i) {
        const double a = terms[i][0], c = terms[i][1], b = terms[i][2] / sigma, w = terms[i][3] / sigma;
        const double decay = std::exp(-b);
        Section& s = d.s[i];
        s.b0 = a;
        s.b1 = -decay * (a * std::cos(w) - c * std::sin(w));
        s.a1 = -2 * decay * std::cos(w);
        s.a2 = decay * decay;
        s.c1 = s.b1 - s.a1 * s.b0;
        s.c2 = -s.a2 * s.b0;
        gain += s.causalGain() + s.anticausalGain();
    }
    for (Section& s : d.s) {
        s.b0 /= gain;
        s.b1 /= gain;
        s.c1 /= gain;
        s.c2 /= gain;
    }
    return d;
}

constexpr int maxSignals = 64;
static_assert(columnStrip <= maxSignals && bandRows * 4 <= maxSignals);

// Filters `count` (at most maxSignals) interleaved signals of length n (element i of signal j at
// src[i * stride + j]); the signals start and end with their edge values repeated without end, which fixes
// the initial states exactly (a constant input has a steady-state response). The states live in local
// arrays so the signals run side by side in vector registers.
__attribute__((target_clones("avx2", "default"))) void derichePass(const float* __restrict src, float* __restrict dst, int n, std::size_t stride, int count,
                 const Deriche& d) {
    double x1[maxSignals], x2[maxSignals], y1a[maxSignals], y2a[maxSignals], y1b[maxSignals], y2b[maxSignals];
    const Section s = d.s[0];
    const Section t = d.s[1];

    for (int j = 0; j < count; ++j) {
        const double e = src[j];
        x1[j] = e;
        y1a[j] = y2a[j] = e * s.causalGain();
        y1b[j] = y2b[j] = e * t.causalGain();
    }
    for (int i = 0; i < n; ++i) {
        const float* in = src + std::size_t(i) * stride;
        float* out = dst + std::size_t(i) * stride;
        for (int j = 0; j < count; ++j) {
            const double x = in[j];
            const double ya = s.b0 * x + s.b1 * x1[j] - s.a1 * y1a[j] - s.a2 * y2a[j];
            const double yb = t.b0 * x + t.b1 * x1[j] - t.a1 * y1b[j] - t.a2 * y2b[j];
            y2a[j] = y1a[j];
            y1a[j] = ya;
            y2b[j] = y1b[j];
            y1b[j] = yb;
            x1[j] = x;
            out[j] = float(ya + yb);
        }
    }

    const float* last = src + std::size_t(n - 1) * stride;
    for (int j = 0; j < count; ++j) {
        const double e = last[j];
        x1[j] = x2[j] = e;
        y1a[j] = y2a[j] = e * s.anticausalGain();
        y1b[j] = y2b[j] = e * t.anticausalGain();
    }
    for (int i = n - 1; i >= 0; --i) {
        const float* in = src + std::size_t(i) * stride;
        float* out = dst + std::size_t(i) * stride;
        for (int j = 0; j < count; ++j) {
            const double ya = s.c1 * x1[j] + s.c2 * x2[j] - s.a1 * y1a[j] - s.a2 * y2a[j];
            const double yb = t.c1 * x1[j] + t.c2 * x2[j] - t.a1 * y1b[j] - t.a2 * y2b[j];
            y2a[j] = y1a[j];
            y1a[j] = ya;
            y2b[j] = y1b[j];
            y1b[j] = yb;
            x2[j] = x1[j];
            x1[j] = in[j];
            out[j] = float(double(out[j]) + ya + yb);
        }
    }
}

// Rows are filtered a band at a time: the band is transposed into a scratch buffer so that its rows
// become interleaved signals, which the same pass then runs side by side (a recursion along one row alone
// would wait on itself at every pixel).
void derichRows(const Image& in, Image& out, const Deriche& d) {
    const int c = in.channels();
    const int width = in.width();
    parallelRows(in.height(), [&](int y0, int y1) {
        const int rows = y1 - y0;
        const int signals = rows * c;
        float* across = scratchFloats(std::size_t(width) * signals, 0);
        float* filtered = scratchFloats(std::size_t(width) * signals, 1);
        for (int r = 0; r < rows; ++r) {
            const float* src = in.row(y0 + r);
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < c; ++ch) across[std::size_t(x) * signals + r * c + ch] = sane(src[std::size_t(x) * c + ch]);
        }
        derichePass(across, filtered, width, std::size_t(signals), signals, d);
        for (int r = 0; r < rows; ++r) {
            float* dst = out.mutableRow(y0 + r);
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < c; ++ch) dst[std::size_t(x) * c + ch] = filtered[std::size_t(x) * signals + r * c + ch];
        }
    });
}

void derichColumns(const Image& in, Image& out, const Deriche& d) {
    const int floats = int(in.floatsPerRow());
    const std::size_t stride = in.floatsPerRow();
    const float* src = in.data();
    float* dst = out.mutableData();
    parallelBands(floats, columnStrip, [&](int x0, int x1) {
        derichePass(src + x0, dst + x0, in.height(), stride, x1 - x0, d);
    });
}

} // namespace

Image gaussianBlur(const Image& image, double sigma) {
    if (image.isEmpty() || !(sigma >= 0.05)) return image;
    sigma = std::min(sigma, maxBlurSigma);
    Image across = Image::uninitialized(image.extent(), image.channels());
    Image out = Image::uninitialized(image.extent(), image.channels());
    if (across.isEmpty() || out.isEmpty()) return image;
    if (sigma < firMaxSigma) {
        const std::vector<float> w = halfKernel(sigma);
        firRows(image, across, w);
        firColumns(across, out, w);
    } else {
        const Deriche d = derichePlan(sigma);
        derichRows(image, across, d);
        derichColumns(across, out, d);
    }
    return out;
}

std::vector<float> gridGaussianWeights(double sigma) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> weights(std::size_t(radius) + 1);
    double sum = 0;
    for (int k = 0; k <= radius; ++k) {
        weights[std::size_t(k)] = float(std::exp(-double(k) * k / (2 * sigma * sigma)));
        sum += (k ? 2.0 : 1.0) * weights[std::size_t(k)];
    }
    for (float& w : weights) w = float(w / sum);
    return weights;
}

} // namespace lumivale::imaging
