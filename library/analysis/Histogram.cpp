#include "analysis/Histogram.h"

#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"
#include "imaging/Warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumivale {

namespace {

constexpr double longestSide = 640;

using Counts = std::array<std::array<std::uint32_t, 256>, 3>;

inline int bin(float encoded) {
    // NaN lands in bin 0 with the other values below the range.
    const float scaled = encoded * 256.0f;
    return scaled >= 255.0f ? 255 : scaled > 0.0f ? int(scaled) : 0;
}

} // namespace

std::optional<Histogram> Histogram::measure(const Image& input) {
    if (input.isEmpty()) return std::nullopt;
    Image image = imaging::moveToOrigin(input);
    const double f = std::min(longestSide / std::max(image.width(), image.height()), 1.0);
    if (f < 1) {
        const int w = std::max(1, int(std::lround(image.width() * f)));
        const int h = std::max(1, int(std::lround(image.height() * f)));
        Image scaled = imaging::affineWarp(image, AffineTransform::scale(f, f), Extent{0, 0, w, h},
                                           imaging::EdgeMode::clamp);
        if (scaled.isEmpty()) return std::nullopt;
        image = std::move(scaled);
    }

    // Counts per band of rows, added up afterwards: whole numbers, so the order does not matter.
    const int w = image.width(), h = image.height(), c = image.channels();
    std::vector<Counts> bands(std::size_t((h - 1) / imaging::bandRows + 1), Counts{});
    imaging::parallelRows(h, [&](int y0, int y1) {
        Counts& counts = bands[std::size_t(y0 / imaging::bandRows)];
        for (int y = y0; y < y1; ++y) {
            const float* row = image.row(y);
            for (int x = 0; x < w; ++x) {
                const float* px = row + std::size_t(x) * c;
                for (int ch = 0; ch < 3; ++ch) ++counts[ch][bin(imaging::srgbEncode(px[c == 1 ? 0 : ch]))];
            }
        }
    });
    Counts counts{};
    for (const Counts& b : bands)
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i) counts[ch][i] += b[ch][i];

    Histogram histogram;
    std::array<float, 256>* lists[3] = {&histogram.red, &histogram.green, &histogram.blue};
    const double n = double(image.pixelCount());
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
