/*
 * Mixes an adjusted image into a base image by the first channel of a mask. The three may have
 * different extents, so pixels are matched by their shared coordinates, and the result keeps the
 * base's extent and channels. Rows run in parallel, each writing only its own part of the output.
 */
#include "render/BlendThroughMask.h"

#include <algorithm>
#include <tbb/parallel_for.h>

namespace lumivale::Renderer {

namespace {
bool covers(const Image& image, int x, int y) {
    const Extent& e = image.extent();
    return x >= e.x && y >= e.y && x < e.x + e.width && y < e.y + e.height;
}
} // namespace

Image blendThroughMask(const Image& adjusted, const Image& base, const Image& mask) {
    if (base.isEmpty() || adjusted.isEmpty() || mask.isEmpty()) return base;
    Image out = base;
    const Extent e = base.extent();
    const int bc = base.channels(), ac = adjusted.channels();
    float* outData = out.mutableData();
    tbb::parallel_for(0, e.height, [&](int row) {
        const int y = e.y + row;
        float* o = outData + out.floatsPerRow() * row;
        for (int col = 0; col < e.width; ++col) {
            const int x = e.x + col;
            // Outside the adjusted image or the mask, the copied base pixel stays.
            if (!covers(adjusted, x, y) || !covers(mask, x, y)) continue;
            const float* a = adjusted.pixel(x - adjusted.extent().x, y - adjusted.extent().y);
            const float raw = mask.pixel(x - mask.extent().x, y - mask.extent().y)[0];
            const float m = raw == raw ? std::clamp(raw, 0.0f, 1.0f) : 0.0f; // a NaN mask leaves the base
            float* p = o + std::size_t(col) * bc;
            for (int c = 0; c < bc; ++c) {
                // An adjusted image with fewer channels repeats its last one, so a single channel
                // feeds all of the base's.
                const float av = a[std::min(c, ac - 1)];
                p[c] = p[c] + (av - p[c]) * m;
            }
        }
    });
    return out;
}

} // namespace lumivale::Renderer
