/*
 * Resizes images with a separable Lanczos filter and with plain box averages. The Lanczos entry
 * points settle the output extent, have planTaps work out once per axis which source samples feed
 * each output sample, and pass both plans to resample, which filters vertically and then
 * horizontally for each output row. Because the plans are computed up front and only read
 * afterwards, the parallel bands share them without locking. boxShrink is a cheap first stage for
 * strong reductions, while boxHalf is a separate exact halving that uses no plan.
 */
#include "imaging/Resample.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumivale::imaging {

namespace {

// The window is zero from |t| = 3 outwards. At t = 0 the formula would be 0 / 0, so its limit of 1
// is returned directly.
double lanczos3(double t) {
    t = std::fabs(t);
    if (t < 1e-9) return 1.0;
    if (t >= 3.0) return 0.0;
    const double pt = std::numbers::pi * t;
    return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

// For each output sample: which source samples it reads and with what weights (normalised to 1). Source
// positions beyond either end read the edge sample; their weights are merged into it.
struct TapPlan {
    std::vector<int> first;  // first tap of output i, into index/weight; first[n] ends the list
    std::vector<int> index;
    std::vector<float> weight;
    int taps(int i) const { return first[i + 1] - first[i]; }
};

// Output sample i (i = 0 .. outSize - 1) sits at source index (i + 0.5 + outOffset) / scale - inOffset - 0.5.
TapPlan planTaps(int inSize, int outSize, double scale, double outOffset, double inOffset) {
    TapPlan plan;
    plan.first.reserve(outSize + 1);
    // Past twice the source size every output sees the whole source; a wider kernel changes nothing.
    const double widen = std::min(std::max(1.0, 1.0 / scale), 2.0 * inSize + 6.0);
    // Kernel radius in source samples: 3 when enlarging, 6 at scale 0.5, where widen is 2.
    const double support = 3.0 * widen;
    std::vector<double> w;
    std::vector<int> idx;
    for (int i = 0; i < outSize; ++i) {
        plan.first.push_back(int(plan.index.size()));
        // With scale 0.5, outOffset 5 and inOffset 10, output 0 is centred at 5.5 / 0.5 - 10 - 0.5
        // = 0.5, halfway between source samples 0 and 1. The loop then runs from k = -5 to 6.
        const double centre = (i + 0.5 + outOffset) / scale - inOffset - 0.5;
        const double lo = std::ceil(centre - support), hi = std::floor(centre + support);
        w.clear();
        idx.clear();
        double sum = 0;
        // The centre lies within a few source sizes of the image (the output extent comes from the
        // source's), so the loop is bounded by about 2 x support + 1 iterations.
        for (double k = lo; k <= hi; k += 1.0) {
            const double weight = lanczos3((k - centre) / widen);
            if (weight == 0.0) continue;
            const int at = int(std::clamp(k, 0.0, double(inSize - 1)));
            sum += weight;
            // k only rises, so clamped positions that repeat are neighbours in the list and
            // comparing with the last one is enough. In the example above, k = -5 to 0 all land on
            // sample 0 and become one tap, which leaves 7 taps instead of 12.
            if (!idx.empty() && idx.back() == at) w.back() += weight;
            else {
                idx.push_back(at);
                w.push_back(weight);
            }
        }
        // Without a usable sum, the nearest source sample is taken whole. This also guarantees at
        // least one tap per output, which resample relies on when it reads the first row tap
        // without a check.
        if (idx.empty() || std::fabs(sum) < 1e-12) {
            idx.assign(1, int(std::clamp(std::floor(centre + 0.5), 0.0, double(inSize - 1))));
            w.assign(1, 1.0);
            sum = 1.0;
        }
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value
        // whatever the phase of the kernel.
        for (std::size_t t = 0; t < idx.size(); ++t) {
            plan.index.push_back(idx[t]);
            plan.weight.push_back(float(w[t] / sum));
        }
    }
    plan.first.push_back(int(plan.index.size()));
    return plan;
}

// Filters one line of C interleaved channels. The channel count is a template argument so that the
// inner loops have a fixed length.
template <int C>
void horizontal(const float* row, float* dst, int outWidth, const TapPlan& plan) {
    for (int x = 0; x < outWidth; ++x) {
        float acc[C] = {};
        for (int t = plan.first[x]; t < plan.first[x + 1]; ++t) {
            const float w = plan.weight[t];
            const float* p = row + std::size_t(plan.index[t]) * C;
            for (int c = 0; c < C; ++c) acc[c] += w * p[c];
        }
        for (int c = 0; c < C; ++c) dst[std::size_t(x) * C + c] = acc[c];
    }
}

// In floats, so a chunk is 8 KiB of the line.
constexpr std::size_t lineChunk = 2048;

// Line kernels, built for AVX2 too and picked at load time (element-wise, so both give the same bytes).
__attribute__((target_clones("avx2", "default"))) void scaled(float* __restrict dst, const float* __restrict src,
                                                              float w, std::size_t n) {
    // The __restrict qualifiers are a promise by the caller that dst and src do not overlap; here
    // dst is the scratch line and src a source row.
    for (std::size_t i = 0; i < n; ++i) dst[i] = w * src[i];
}

__attribute__((target_clones("avx2", "default"))) void addScaled(float* __restrict dst, const float* __restrict src,
                                                                 float w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] += w * src[i];
}

// The plans must match the extents: cols holds output.width entries and rows output.height, with
// indices inside the source image. The scratch line has the width of the source, not of the
// output, since the horizontal pass comes second.
Image resample(const Image& image, const Extent& output, const TapPlan& cols, const TapPlan& rows) {
    Image out = Image::uninitialized(output, image.channels());
    if (out.isEmpty()) return {};
    const std::size_t inFloats = image.floatsPerRow();
    const int channels = image.channels();
    parallelRows(output.height, [&](int y0, int y1) {
        float* l = scratchFloats(inFloats, 0);
        for (int y = y0; y < y1; ++y) {
            // Vertical first, across the full source width, into one line (in chunks that stay in the
            // first-level cache while the taps stream past); then across.
            const int t0 = rows.first[y], t1 = rows.first[y + 1];
            for (std::size_t begin = 0; begin < inFloats; begin += lineChunk) {
                const std::size_t end = std::min(inFloats, begin + lineChunk);
                // The first tap overwrites the chunk and the later ones add to it, so what an
                // earlier row or call left in the scratch buffer never shows.
                scaled(l + begin, image.row(rows.index[t0]) + begin, rows.weight[t0], end - begin);
                for (int t = t0 + 1; t < t1; ++t)
                    addScaled(l + begin, image.row(rows.index[t]) + begin, rows.weight[t], end - begin);
            }
            if (channels == 4) horizontal<4>(l, out.mutableRow(y), output.width, cols);
            else horizontal<1>(l, out.mutableRow(y), output.width, cols);
        }
    });
    return out;
}

bool usable(double v) { return std::isfinite(v) && v > 0; }

// The mean of each factor x factor block (edge pixels repeat where the last block runs over), at (0, 0).
Image boxShrink(const Image& source, int factor) {
    const int w = std::max(1, source.width() / factor), h = std::max(1, source.height() / factor);
    const int channels = source.channels();
    Image out = Image::uninitialized({0, 0, w, h}, channels);
    if (out.isEmpty()) return out;
    const float norm = 1.0f / float(factor * factor);
    parallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* o = out.mutableRow(y);
            // The output starts uninitialized and the block rows are added into it, so it has to
            // be cleared first.
            std::fill(o, o + out.floatsPerRow(), 0.0f);
            for (int dy = 0; dy < factor; ++dy) {
                const float* in = source.row(std::min(source.height() - 1, y * factor + dy));
                for (int x = 0; x < w; ++x)
                    for (int dx = 0; dx < factor; ++dx) {
                        const int sx = std::min(source.width() - 1, x * factor + dx);
                        const float* p = in + std::size_t(sx) * channels;
                        for (int c = 0; c < channels; ++c) o[x * channels + c] += p[c];
                    }
            }
            for (std::size_t i = 0; i < out.floatsPerRow(); ++i) o[i] *= norm;
        }
    });
    return out;
}

} // namespace

Image lanczosScale(const Image& image, double scale, double aspectRatio) {
    if (image.isEmpty() || !usable(scale) || !usable(aspectRatio)) return image;
    const double sx = scale * aspectRatio, sy = scale;
    // The product can overflow to infinity or underflow to 0 even when both factors are usable.
    if (!usable(sx)) return image;
    const Extent& e = image.extent();
    const double ex0 = e.x * sx, ex1 = (double(e.x) + e.width) * sx;
    const double ey0 = e.y * sy, ey1 = (double(e.y) + e.height) * sy;
    const double limit = 1e9;
    // Written as a negated conjunction so that a NaN fails too. The limit keeps the conversions to
    // int below in range.
    if (!(std::fabs(ex0) < limit && std::fabs(ex1) < limit && std::fabs(ey0) < limit && std::fabs(ey1) < limit))
        return {};
    // The 0.001 absorbs rounding noise: an edge computed as 30.000000000000004 still starts at 30,
    // not 31. Real fractions are cut off: x = 0, width 101 at scale 0.5 ends at 50.5 and gives 50
    // columns.
    double x0 = std::ceil(ex0 - 0.001), x1 = std::floor(ex1 + 0.001);
    double y0 = std::ceil(ey0 - 0.001), y1 = std::floor(ey1 + 0.001);
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + 1;
    const Extent output{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    // Checked before planning, so an oversized result costs no tap lists.
    if (!Image::isAllowed(output, image.channels())) return {};
    // Both origins go into the plan, which keeps the samples aligned to the absolute plane and not
    // to the corner of the image.
    const TapPlan cols = planTaps(e.width, output.width, sx, output.x, e.x);
    const TapPlan rows = planTaps(e.height, output.height, sy, output.y, e.y);
    return resample(image, output, cols, rows);
}

Image lanczosResize(const Image& image, int width, int height) {
    const Extent output{0, 0, width, height};
    if (image.isEmpty() || !Image::isAllowed(output, image.channels())) return {};
    if (width == image.width() && height == image.height()) {
        Image same = image;
        same.setOrigin(0, 0);
        return same;
    }
    Image source = image;
    // The smaller of the two reductions decides, so neither axis drops below twice its target.
    // From 4000 x 3000 to 400 x 300 the ratio is 10 and the factor 5: the blocks give 800 x 600,
    // and the Lanczos pass does the remaining halving.
    if (const int factor = std::min(image.width() / width, image.height() / height) / 2; factor >= 2) {
        source = boxShrink(image, factor);
        if (source.isEmpty()) return {};
    }
    // The scale is taken from the possibly shrunk source, not from the original image.
    const TapPlan cols = planTaps(source.width(), width, double(width) / source.width(), 0, 0);
    const TapPlan rows = planTaps(source.height(), height, double(height) / source.height(), 0, 0);
    return resample(source, output, cols, rows);
}

// The longer side must be above 0, as it is the divisor. 4000 x 3000 with longSide 1000 gives 1000
// x 750; 5000 x 2 with longSide 100 would round to a height of 0 and is raised to 1.
void fitLongSide(int width, int height, int longSide, int& outWidth, int& outHeight) {
    if (width >= height) {
        outWidth = longSide;
        outHeight = std::max(1, int(std::lround(double(height) * longSide / width)));
    } else {
        outHeight = longSide;
        outWidth = std::max(1, int(std::lround(double(width) * longSide / height)));
    }
}

Image boxHalf(const Image& image, HalfAnchor anchor) {
    if (image.isEmpty() || image.width() < 2 || image.height() < 2) return {};
    const int ow = image.width() / 2, oh = image.height() / 2, c = image.channels();
    // At height 5, top averages rows 0-1 and 2-3, while bottom skips row 0 and averages rows 1-2
    // and 3-4.
    const int skip = anchor == HalfAnchor::bottom ? image.height() % 2 : 0;
    Image out = Image::uninitialized(Extent{0, 0, ow, oh}, c);
    if (out.isEmpty()) return {};
    parallelRows(oh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* a = image.row(skip + 2 * y);
            const float* b = image.row(skip + 2 * y + 1);
            float* dst = out.mutableRow(y);
            for (int x = 0; x < ow; ++x)
                for (int ch = 0; ch < c; ++ch) {
                    // i is a channel of the left pixel of the pair and j the same channel of its
                    // right neighbour.
                    const std::size_t i = std::size_t(2 * x) * c + ch, j = i + c;
                    dst[std::size_t(x) * c + ch] = ((a[i] + a[j]) + (b[i] + b[j])) * 0.25f;
                }
        }
    });
    return out;
}

} // namespace lumivale::imaging
