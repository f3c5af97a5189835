#include "render/Dehaze.h"

#include "imaging/Blend.h"
#include "imaging/CoarseGaussian.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Renderer {

Image dehaze(const Image& image, double amount) {
    // Not a number counts as no haze to remove.
    if (!(amount > 0) || image.isEmpty() || image.channels() != 4) return image;
    const float a = float(std::min(amount, 100.0) / 100.0 * 0.78);
    const Extent e = image.extent();
    const int w = e.width;

    // Dark channel: the smallest colour component, blurred over a radius proportional to the longer side.
    const imaging::CoarseGaussian dark(image, std::max(e.width, e.height) * 0.02,
                                       [](const float* p) { return std::min(std::min(p[0], p[1]), p[2]); });

    // out = (I - a D) / (1 - a D): the clear image under white airlight. The haze estimate is held to
    // 0..1, so over-range highlights (where the blurred dark channel exceeds 1) can never make the
    // denominator 0 or negative; there the white point stays where it is, as it does at D = 1.
    Image out = Image::uninitialized(e, 4);
    if (out.isEmpty()) return image;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        std::vector<float> d(static_cast<std::size_t>(w)), scratch;
        for (int y = y0; y < y1; ++y) {
            dark.readRow(y, d.data(), scratch);
            const float* src = image.row(y);
            float* dst = out.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                const float haze = a * std::min(std::max(0.0f, d[std::size_t(x)]), 1.0f);
                const float inverse = 1.0f / (1.0f - haze);
                const float* p = src + 4 * std::size_t(x);
                float* o = dst + 4 * std::size_t(x);
                for (int k = 0; k < 3; ++k) o[k] = imaging::limitValue((p[k] - haze) * inverse);
                o[3] = p[3];
            }
        }
    });
    return out;
}

} // namespace lumivale::Renderer
