#include "analysis/Histogram.h"

#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumivale {

namespace {

constexpr double longestSide = 640;

using Counts = std::array<std::array<std::uint32_t, 256>, 3>;

// The sRGB bin of a linear value, without encoding it: bin k starts where the sRGB curve reaches k / 256.
// A table over the value in steps of 1/65536 gives the lowest bin of its step, and the exact starts
// settle the rest (at most a step or two near black, where bins are narrowest).
class Bins {
public:
    Bins() {
        for (int k = 1; k < 256; ++k) start_[k] = float(imaging::srgbDecodeExact(k / 256.0));
        int b = 0;
        for (int i = 0; i <= steps; ++i) {
            while (b < 255 && float(i) / steps >= start_[b + 1]) ++b;
            lowest_[i] = std::uint8_t(b);
        }
    }
    int operator()(float v) const {
        if (!(v >= start_[1])) return 0; // also NaN and negatives
        if (v >= start_[255]) return 255;
        int b = lowest_[int(v * steps)];
        while (b < 255 && v >= start_[b + 1]) ++b;
        return b;
    }

private:
    static constexpr int steps = 1 << 16;
    float start_[256] = {};
    std::uint8_t lowest_[steps + 1] = {};
};

// Where an output column or row samples its source (pixel centres, edges clamped), for a bilinear scale.
struct Taps {
    std::vector<int> first, second;
    std::vector<float> weight; // of the second pixel
};

Taps taps(int outputSize, int sourceSize, double f) {
    const std::size_t n = std::size_t(outputSize);
    Taps t{std::vector<int>(n), std::vector<int>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double s = std::clamp((double(i) + 0.5) / f - 0.5, 0.0, double(sourceSize - 1));
        t.first[i] = int(s);
        t.second[i] = std::min(t.first[i] + 1, sourceSize - 1);
        t.weight[i] = float(s - t.first[i]);
    }
    return t;
}

} // namespace

std::optional<Histogram> Histogram::measure(const Image& image) {
    if (image.isEmpty()) return std::nullopt;
    static const Bins bin;
    const int W = image.width(), H = image.height(), c = image.channels();
    const double f = std::min(longestSide / std::max(W, H), 1.0);
    const int w = f < 1 ? std::max(1, int(std::lround(W * f))) : W;
    const int h = f < 1 ? std::max(1, int(std::lround(H * f))) : H;
    const Taps columns = taps(w, W, f), rows = taps(h, H, f);

    // The plain bilinear scale, read straight into the counts. Counts per band of rows are added up
    // afterwards: whole numbers, so the order does not matter.
    std::vector<Counts> bands(std::size_t((h - 1) / imaging::bandRows + 1), Counts{});
    imaging::parallelRows(h, [&](int y0, int y1) {
        Counts& counts = bands[std::size_t(y0 / imaging::bandRows)];
        for (int y = y0; y < y1; ++y) {
            const float wy = rows.weight[std::size_t(y)];
            const float* top = image.row(rows.first[std::size_t(y)]);
            const float* bottom = image.row(rows.second[std::size_t(y)]);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(columns.first[std::size_t(x)]) * c;
                const std::size_t j = std::size_t(columns.second[std::size_t(x)]) * c;
                const float wx = columns.weight[std::size_t(x)];
                for (int ch = 0; ch < 3; ++ch) {
                    const std::size_t o = std::size_t(c == 1 ? 0 : ch);
                    const float upper = top[i + o] + (top[j + o] - top[i + o]) * wx;
                    const float lower = bottom[i + o] + (bottom[j + o] - bottom[i + o]) * wx;
                    ++counts[ch][bin(upper + (lower - upper) * wy)];
                }
            }
        }
    });
    Counts counts{};
    for (const Counts& b : bands)
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i) counts[ch][i] += b[ch][i];

    Histogram histogram;
    std::array<float, 256>* lists[3] = {&histogram.red, &histogram.green, &histogram.blue};
    const double n = double(w) * h;
    float peak = 0;
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) {
            (*lists[ch])[i] = float(counts[ch][i] / n);
            if (i >= 1 && i <= 254) peak = std::max(peak, (*lists[ch])[i]);
        }
    if (peak > 0)
        for (auto* list : lists)
            for (float& v : *list) v = std::min(1.0f, v / peak);
    return histogram;
}

} // namespace lumivale
