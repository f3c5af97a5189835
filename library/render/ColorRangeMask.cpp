#include "render/ColorRangeMask.h"

#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

namespace {

constexpr int tableSize = 1024;

double unitOrZero(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

std::vector<float> fallingSmoothstep(double colorRange) {
    // Not a number counts like the narrowest range.
    const double tol = !(colorRange > 1) ? 0.006 : std::min(colorRange, 100.0) / 100 * 0.6;
    const double lo = 0.5 * tol;
    const double w = 1.15 * tol - lo;
    std::vector<float> table(tableSize);
    for (int i = 0; i < tableSize; ++i) {
        const double v = std::clamp((double(i) / (tableSize - 1) - lo) / w, 0.0, 1.0);
        table[std::size_t(i)] = float(std::clamp(1 - v * v * (3 - 2 * v), 0.0, 1.0));
    }
    return table;
}

} // namespace

ColorRangeSelector::ColorRangeSelector(const std::array<float, 3>& referenceLab, std::vector<float> table)
    : referenceLab_(referenceLab), table_(std::move(table)), curve_(ColorCurves::grey(table_)) {}

std::optional<ColorRangeSelector> ColorRangeSelector::make(const std::vector<double>& sample, double colorRange) {
    if (sample.size() < 3) return std::nullopt;
    const float r = float(imaging::srgbDecodeExact(unitOrZero(sample[0])));
    const float g = float(imaging::srgbDecodeExact(unitOrZero(sample[1])));
    const float b = float(imaging::srgbDecodeExact(unitOrZero(sample[2])));
    return ColorRangeSelector(imaging::linearSRGBToLab(r, g, b), fallingSmoothstep(colorRange));
}

std::array<float, 3> ColorRangeSelector::lab(float r, float g, float b) { return imaging::linearSRGBToLab(r, g, b); }

float ColorRangeSelector::select(const std::array<float, 3>& lab) const {
    const float difference = imaging::deltaE94(lab, referenceLab_) * 0.01f;
    if (std::isnan(difference)) return 0.0f;
    return curve_.lookup(difference, 0);
}

std::optional<Image> colorRangeMask(const Image& image, const Mask& mask, const Extent& extent) {
    const auto selector = ColorRangeSelector::make(mask.sample, mask.colorRange);
    if (!selector || extent.isEmpty()) return std::nullopt;
    Image out = Image::uninitialized(extent, 1);
    if (out.isEmpty()) return std::nullopt;
    const float black = (*selector)(0, 0, 0);
    const Extent& e = image.extent();
    const int channels = image.channels();
    imaging::parallelRows(extent.height, [&](int y0, int y1) {
        for (int row = y0; row < y1; ++row) {
            float* dst = out.mutableRow(row);
            std::fill_n(dst, extent.width, black);
            const long long iy = (long long)extent.y + row - e.y;
            if (image.isEmpty() || iy < 0 || iy >= e.height) continue;
            // The columns of this row that the image covers.
            const long long first = std::max<long long>(extent.x, e.x);
            const long long last = std::min<long long>((long long)extent.x + extent.width, (long long)e.x + e.width);
            for (long long x = first; x < last; ++x) {
                const float* p = image.pixel(int(x - e.x), int(iy));
                dst[x - extent.x] = channels == 4 ? (*selector)(p[0], p[1], p[2]) : (*selector)(p[0], p[0], p[0]);
            }
        }
    });
    return out;
}

} // namespace lumivale::Renderer
