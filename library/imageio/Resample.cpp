/*
 * Resizes images by weighted sums of neighbouring pixels, first along rows and then along columns.
 * lanczos() passes strongly reduced images through boxShrink() first, then has makeTaps() work out
 * source ranges and weights once per axis and applies them in two parallel passes. Each task
 * writes one output row of its own and reads finished data, so the tasks need no locking.
 */
#include "imageio/Resample.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Resample {

namespace {

// A range may begin below 0 or run past the source; the passes clamp each index, which repeats the
// edge pixel.
struct Taps {
    std::vector<int> first;     // first source index of each output sample
    std::vector<int> count;     // taps of each output sample
    std::vector<float> weights; // count[i] weights per output sample, at offset[i]
    std::vector<std::size_t> offset;
};

double lanczos3(double x) {
    x = std::fabs(x);
    // The formula would be 0 / 0 at the centre; its limit there is 1.
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

Taps makeTaps(int sourceSize, int targetSize) {
    Taps taps;
    const double scale = double(targetSize) / sourceSize;
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0; // widen the kernel when shrinking
    const double support = 3.0 * stretch;
    taps.first.resize(targetSize);
    taps.count.resize(targetSize);
    taps.offset.resize(targetSize);
    for (int i = 0; i < targetSize; ++i) {
        // Maps pixel centres, not corners. From 8 to 4 samples, scale is 0.5 and support 6: output
        // 0 centres on 0.5 and takes sources -5 to 6, twelve taps.
        const double centre = (i + 0.5) / scale - 0.5;
        const int lo = int(std::floor(centre - support)) + 1;
        const int hi = int(std::ceil(centre + support)) - 1;
        taps.first[i] = lo;
        taps.count[i] = hi - lo + 1;
        taps.offset[i] = taps.weights.size();
        double sum = 0;
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value.
        for (int s = lo; s <= hi; ++s) sum += lanczos3((s - centre) / stretch);
        for (int s = lo; s <= hi; ++s)
            taps.weights.push_back(float(sum != 0 ? lanczos3((s - centre) / stretch) / sum : 0.0));
    }
    return taps;
}

Image boxShrink(const Image& source, int factor) {
    const int w = source.width() / factor, h = source.height() / factor, channels = source.channels();
    Image out = Image::uninitialized({0, 0, std::max(1, w), std::max(1, h)}, channels);
    if (out.isEmpty()) return out;
    // Each output value is first a sum of factor x factor samples, then scaled to their mean.
    const float norm = 1.0f / float(factor * factor);
    tbb::parallel_for(0, out.height(), [&](int y) {
        float* o = out.mutableRow(y);
        std::fill(o, o + out.floatsPerRow(), 0.0f);
        for (int dy = 0; dy < factor; ++dy) {
            const float* in = source.row(std::min(source.height() - 1, y * factor + dy));
            for (int x = 0; x < out.width(); ++x)
                for (int dx = 0; dx < factor; ++dx) {
                    const float* p = in + std::size_t(std::min(source.width() - 1, x * factor + dx)) * channels;
                    for (int c = 0; c < channels; ++c) o[x * channels + c] += p[c];
                }
        }
        for (std::size_t i = 0; i < out.floatsPerRow(); ++i) o[i] *= norm;
    });
    return out;
}

} // namespace

// Needs positive sizes. 6000 x 4000 with longSide 1500 gives 1500 x 1000; 10000 x 2 with 1000
// rounds the short side to 0, which is raised to 1.
void fitLongSide(int width, int height, int longSide, int& outWidth, int& outHeight) {
    if (width >= height) {
        outWidth = longSide;
        outHeight = std::max(1, int(std::lround(double(height) * longSide / width)));
    } else {
        outHeight = longSide;
        outWidth = std::max(1, int(std::lround(double(width) * longSide / height)));
    }
}

Image lanczos(const Image& input, int width, int height) {
    if (input.isEmpty() || width <= 0 || height <= 0) return {};
    if (width == input.width() && height == input.height()) return input;
    Image source = input;
    // The axis reduced least decides, so neither falls below twice its target: 6000 x 4000 to 600
    // x 400 gives factor 5 and an intermediate 1200 x 800. Below a fourfold reduction the factor
    // is under 2 and the step is skipped.
    const int factor = std::min(source.width() / width, source.height() / height) / 2;
    if (factor >= 2) source = boxShrink(source, factor);
    const int channels = source.channels();
    const int sw = source.width(), sh = source.height();

    // Horizontal pass over every source row, then the vertical pass.
    const Taps hx = makeTaps(sw, width);
    Image wide = Image::uninitialized({0, 0, width, sh}, channels);
    if (wide.isEmpty()) return {};
    tbb::parallel_for(0, sh, [&](int y) {
        const float* in = source.row(y);
        float* out = wide.mutableRow(y);
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = hx.weights.data() + hx.offset[x];
            for (int t = 0; t < hx.count[x]; ++t) {
                const int s = std::clamp(hx.first[x] + t, 0, sw - 1);
                const float* p = in + std::size_t(s) * channels;
                for (int c = 0; c < channels; ++c) acc[c] += w[t] * p[c];
            }
            for (int c = 0; c < channels; ++c) out[x * channels + c] = acc[c];
        }
    });
    const Taps vy = makeTaps(sh, height);
    Image out = Image::uninitialized({0, 0, width, height}, channels);
    if (out.isEmpty()) return {};
    const std::size_t rowFloats = wide.floatsPerRow();
    tbb::parallel_for(0, height, [&](int y) {
        // Adds whole weighted rows, so the inner loop runs along memory instead of down columns.
        float* o = out.mutableRow(y);
        std::fill(o, o + rowFloats, 0.0f);
        const float* w = vy.weights.data() + vy.offset[y];
        for (int t = 0; t < vy.count[y]; ++t) {
            const float* in = wide.row(std::clamp(vy.first[y] + t, 0, sh - 1));
            const float weight = w[t];
            for (std::size_t i = 0; i < rowFloats; ++i) o[i] += weight * in[i];
        }
    });
    return out;
}

} // namespace lumivale::Resample
