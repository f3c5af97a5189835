/*
 * Measures the colour around a point: sampleSquare turns the point's fractions into a pixel
 * rectangle inside the extent, and sampleColor averages the image there before encoding, so the
 * mean is one of light and not of encoded values.
 */
#include "render/SampleColor.h"

#include "imaging/ColorSpace.h"
#include "imaging/Statistics.h"
#include "imaging/Warp.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

namespace {

double unitFraction(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }

} // namespace

Extent sampleSquare(const Extent& extent, double x, double y, double halfSide) {
    if (extent.isEmpty()) return {};
    const double cx = extent.x + extent.width * unitFraction(x);
    const double cy = extent.y + extent.height * unitFraction(y);
    const double h = halfSide * std::max(extent.width, extent.height);
    const Extent square = imaging::enclosingPixels(RectF{cx - h, cy - h, 2 * h, 2 * h});
    // Near an edge the square is cut, not shifted. In a 1000 x 500 extent at the origin, half side
    // 0.004 is 4 pixels, so x = 1 keeps only columns 996 to 999.
    const int x0 = std::max(square.x, extent.x), y0 = std::max(square.y, extent.y);
    const int x1 = std::min(square.x + square.width, extent.x + extent.width);
    const int y1 = std::min(square.y + square.height, extent.y + extent.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<SampledColor> sampleColor(const Image& image, double x, double y) {
    if (image.isEmpty()) return std::nullopt;
    const Extent square = sampleSquare(image.extent(), x, y, 0.004);
    if (square.isEmpty()) return std::nullopt;
    const auto mean = imaging::areaAverage(image, square);
    if (!mean) return std::nullopt;
    const auto byte = [](float linear) {
        // Replaced here because clamp would let a value that is not a number through.
        const double encoded = imaging::srgbEncodeExact(std::isnan(linear) ? 0.0 : double(linear));
        return std::round(std::clamp(encoded, 0.0, 1.0) * 255) / 255;
    };
    return SampledColor{byte((*mean)[0]), byte((*mean)[1]), byte((*mean)[2])};
}

} // namespace lumivale::Renderer
