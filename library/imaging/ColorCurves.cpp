/*
 * Builds per-channel lookup curves and applies them to whole images. The constructor sanitises the
 * entries and derives the scale that lookup() uses to turn an input into a table position. A
 * colour image goes row by row through three planes in the curves' space, while a one-channel
 * image goes pixel by pixel.
 */
#include "imaging/ColorCurves.h"

#include "imaging/Parallel.h"

#include <cmath>

namespace lumivale {

namespace {

float sane(float v) {
    // NaN becomes 0, while an infinity keeps its sign and becomes 65504 in magnitude.
    if (!std::isfinite(v)) return std::isnan(v) ? 0.0f : std::copysign(65504.0f, v);
    return std::clamp(v, -65504.0f, 65504.0f);
}

} // namespace

ColorCurves::ColorCurves(const std::vector<float>& rgb, ColorSpace space, float domainMin, float domainMax)
    : converter_(space) {
    if (rgb.size() >= 6 && rgb.size() % 3 == 0) {
        table_.resize(rgb.size());
        std::transform(rgb.begin(), rgb.end(), table_.begin(), sane);
        count_ = int(rgb.size() / 3);
    } else {
        table_ = {0, 0, 0, 1, 1, 1};
        count_ = 2;
    }
    if (!(std::isfinite(domainMin) && std::isfinite(domainMax) && domainMax > domainMin)) {
        domainMin = 0;
        domainMax = 1;
    }
    domainMin_ = domainMin;
    last_ = float(count_ - 1);
    // Table steps per unit of input: 5 entries over 0 .. 2 give last_ 4 and scale_ 2, so 0.75
    // lands at 1.5, halfway between entries 1 and 2.
    scale_ = last_ / (domainMax - domainMin);
}

ColorCurves ColorCurves::grey(const std::vector<float>& values, ColorSpace space) {
    std::vector<float> rgb;
    rgb.reserve(values.size() * 3);
    for (float v : values) rgb.insert(rgb.end(), {v, v, v});
    return ColorCurves(rgb, space);
}

namespace imaging {

Image applyCurves(const Image& image, const ColorCurves& curves) {
    if (image.channels() == 1 && curves.space() == ColorSpace::linearSRGB)
        return mapPixels(image, [&](float* px) { px[0] = curves.lookup(px[0], 0); });
    if (image.channels() == 1) return mapPixels(image, [&](float* px) { curves.apply(px[0], px[1], px[2]); });
    const std::size_t n = std::size_t(image.width());
    return mapRows(image, [&](const float* src, float* dst, int) {
        // Index 0 differs from the 3 used inside the converter's row functions, whose buffer is
        // needed while these planes are live.
        float* planes = scratchFloats(3 * n, 0);
        curves.converter().fromWorkingRow(src, n, planes);
        for (int c = 0; c < 3; ++c) {
            float* plane = planes + c * n;
            for (std::size_t i = 0; i < n; ++i) plane[i] = curves.lookup(plane[i], c);
        }
        // src is passed again as the alpha source, because the planes carry only the three
        // colours.
        curves.converter().toWorkingRow(planes, src, n, dst);
    });
}

} // namespace imaging
} // namespace lumivale
