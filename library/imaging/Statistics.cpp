/*
 * Averages the part of an image inside a region. Each row band adds into its own slot and the
 * slots are added up afterwards in band order, so threads share no sum and rounding is the same on
 * every run.
 */
#include "imaging/Statistics.h"

#include "imaging/Parallel.h"
#include "imaging/Warp.h"

#include <vector>

namespace lumivale::imaging {

std::optional<Rgba> areaAverage(const Image& image, const Extent& region) {
    const Image part = crop(image, region);
    if (part.isEmpty()) return std::nullopt;
    const int h = part.height(), w = part.width(), c = part.channels();
    const int bands = (h - 1) / bandRows + 1;
    std::vector<std::array<double, 4>> sums(bands, {0, 0, 0, 0});
    parallelRows(h, [&](int y0, int y1) {
        // parallelRows starts its bands at multiples of bandRows, so this index is unique to the
        // band.
        std::array<double, 4>& s = sums[y0 / bandRows];
        for (int y = y0; y < y1; ++y) {
            const float* row = part.row(y);
            std::array<double, 4> r = {0, 0, 0, 0};
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < c; ++ch) r[ch] += row[std::size_t(x) * c + ch];
            for (int ch = 0; ch < 4; ++ch) s[ch] += r[ch];
        }
    });
    std::array<double, 4> total = {0, 0, 0, 0};
    for (const auto& s : sums)
        for (int ch = 0; ch < 4; ++ch) total[ch] += s[ch];
    const double n = double(part.pixelCount());
    // Channels 1 to 3 were never summed here, so the grey value is repeated and alpha set to 1.
    if (c == 1) {
        const float v = float(total[0] / n);
        return Rgba{v, v, v, 1.0f};
    }
    return Rgba{float(total[0] / n), float(total[1] / n), float(total[2] / n), float(total[3] / n)};
}

} // namespace lumivale::imaging
