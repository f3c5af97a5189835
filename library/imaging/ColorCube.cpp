#include "imaging/ColorCube.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

ColorCube::ColorCube(int n, std::vector<float> cells, ColorSpace space)
    : n_(n), cells_(std::move(cells)), converter_(space) {}

std::optional<ColorCube> ColorCube::make(int dimension, std::vector<float> cells, ColorSpace space) {
    if (dimension < 2 || dimension > 128) return std::nullopt;
    if (cells.size() != std::size_t(dimension) * dimension * dimension * 4) return std::nullopt;
    for (float& v : cells) {
        if (std::isnan(v)) v = 0.0f;
        v = std::clamp(v, -65504.0f, 65504.0f);
    }
    return ColorCube(dimension, std::move(cells), space);
}

ColorCube ColorCube::identity(int dimension, ColorSpace space) {
    const int n = std::clamp(dimension, 2, 128);
    std::vector<float> cells(std::size_t(n) * n * n * 4);
    std::size_t i = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                cells[i++] = float(r) / float(n - 1);
                cells[i++] = float(g) / float(n - 1);
                cells[i++] = float(b) / float(n - 1);
                cells[i++] = 1.0f;
            }
    return ColorCube(n, std::move(cells), space);
}

namespace imaging {

Image applyCube(const Image& image, const ColorCube& cube) {
    return mapPixels(image, [&](float* px) { cube.apply(px[0], px[1], px[2]); });
}

} // namespace imaging
} // namespace lumivale
