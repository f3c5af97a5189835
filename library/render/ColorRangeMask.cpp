/*
 * Selects pixels by how close their colour is to a picked one. A ColorRangeSelector holds the
 * picked colour as L*a*b* and a falloff table; a row is converted by labRow() and then measured
 * and looked up by selectRow(). colorRangeMask() runs this over the part of each row that the
 * image covers and fills the rest with the value for black.
 */
#include "render/ColorRangeMask.h"

#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

namespace {

constexpr int tableSize = 1024;

double unitOrZero(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// A range of 50 gives tol 0.3, so the table is 1 up to 0.15 and reaches 0 at 0.345. Even the
// widest tol, 0.6, reaches 0 at 0.69, so the last entry is 0 for every range.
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
    : referenceLab_(referenceLab), table_(std::move(table)) {}

std::optional<ColorRangeSelector> ColorRangeSelector::make(const std::vector<double>& sample, double colorRange) {
    if (sample.size() < 3) return std::nullopt;
    // The sample is decoded to linear light first, so that it goes through the same rows::lab
    // conversion as the pixels it is compared with.
    const float r = float(imaging::srgbDecodeExact(unitOrZero(sample[0])));
    const float g = float(imaging::srgbDecodeExact(unitOrZero(sample[1])));
    const float b = float(imaging::srgbDecodeExact(unitOrZero(sample[2])));
    std::array<float, 3> lab;
    rows::lab(&r, &g, &b, &lab[0], &lab[1], &lab[2], 1);
    return ColorRangeSelector(lab, fallingSmoothstep(colorRange));
}

// Runs one pixel through the row functions as a row of length 1, which keeps its result equal to
// theirs.
float ColorRangeSelector::operator()(float r, float g, float b) const {
    float l, a, bb, out;
    rows::lab(&r, &g, &b, &l, &a, &bb, 1);
    selectRow(&l, &a, &bb, &out, 1);
    return out;
}

void ColorRangeSelector::labRow(const float* r, const float* g, const float* b, float* l, float* a, float* bb, int n) {
    rows::lab(r, g, b, l, a, bb, n);
}

// Uses out first for the differences and then, in place, for the looked-up values, so no extra
// buffer is needed.
void ColorRangeSelector::selectRow(const float* l, const float* a, const float* b, float* out, int n) const {
    rows::deltaE94(l, a, b, referenceLab_.data(), out, n);
    // A difference that is not a number (a broken pixel) selects nothing.
    for (int i = 0; i < n; ++i) out[i] = std::isnan(out[i]) ? 2.0f : out[i];
    rows::lookup(table_.data(), tableSize, float(tableSize - 1), out, out, n);
}

std::optional<Image> colorRangeMask(const Image& image, const Mask& mask, const Extent& extent) {
    const auto selector = ColorRangeSelector::make(mask.sample, mask.colorRange);
    if (!selector || extent.isEmpty()) return std::nullopt;
    Image out = Image::uninitialized(extent, 1);
    if (out.isEmpty()) return std::nullopt;
    // Measured once, since every uncovered pixel gets the same value.
    const float black = (*selector)(0, 0, 0);
    const Extent& e = image.extent();
    const int channels = image.channels();
    float* outData = out.mutableData();
    imaging::parallelRows(extent.height, [&](int y0, int y1) {
        // Six planes of one row each, allocated per band of rows so that threads do not share
        // them.
        std::vector<float> planes(std::size_t(extent.width) * 6);
        const std::size_t w = std::size_t(extent.width);
        float *r = planes.data(), *g = r + w, *b = g + w, *l = b + w, *a = l + w, *bb = a + w;
        for (int row = y0; row < y1; ++row) {
            float* dst = outData + std::size_t(row) * w;
            std::fill_n(dst, extent.width, black);
            // The row's position inside the image, in 64 bits so that extents far from the origin
            // cannot overflow.
            const long long iy = (long long)extent.y + row - e.y;
            if (image.isEmpty() || iy < 0 || iy >= e.height) continue;
            // The columns of this row that the image covers.
            const long long first = std::max<long long>(extent.x, e.x);
            // For an extent from -10 to 90 over an image from 0 to 50, first is 0 and last is 50:
            // 50 pixels are written from dst + 10, and the 10 to the left and 40 to the right stay
            // black.
            const long long last = std::min<long long>((long long)extent.x + extent.width, (long long)e.x + e.width);
            if (first >= last) continue;
            const int n = int(last - first);
            const float* src = image.pixel(int(first - e.x), int(iy));
            for (int i = 0; i < n; ++i) {
                const float* p = src + std::size_t(i) * channels;
                r[i] = p[0];
                // An image without four channels is read as grey, its first channel standing for
                // all three colours.
                g[i] = channels == 4 ? p[1] : p[0];
                b[i] = channels == 4 ? p[2] : p[0];
            }
            ColorRangeSelector::labRow(r, g, b, l, a, bb, n);
            selector->selectRow(l, a, bb, dst + (first - extent.x), n);
        }
    });
    return out;
}

} // namespace lumivale::Renderer
