/*
 * Applies a list of per-pixel steps to an RGBA image in a single sweep. A row is split from
 * interleaved floats into four planes, the steps rewrite those planes in place in the order they
 * were added, and the result is joined into a new image. Bands of rows run in parallel and share
 * the step list read-only, so steps must not be added or cleared during a run.
 */
#include "render/PixelPass.h"

#include "imaging/Parallel.h"

#include <algorithm>

namespace lumivale::Renderer {

namespace {

__attribute__((target_clones("avx2", "default"))) void split(const float* __restrict src, float* __restrict r,
                                                             float* __restrict g, float* __restrict b,
                                                             float* __restrict a, int n) {
    for (int i = 0; i < n; ++i) {
        r[i] = src[4 * i];
        g[i] = src[4 * i + 1];
        b[i] = src[4 * i + 2];
        a[i] = src[4 * i + 3];
    }
}

__attribute__((target_clones("avx2", "default"))) void join(const float* __restrict r, const float* __restrict g,
                                                            const float* __restrict b, const float* __restrict a,
                                                            float* __restrict dst, int n) {
    for (int i = 0; i < n; ++i) {
        dst[4 * i] = r[i];
        dst[4 * i + 1] = g[i];
        dst[4 * i + 2] = b[i];
        dst[4 * i + 3] = a[i];
    }
}

} // namespace

void PixelPass::add(std::shared_ptr<const PixelStep> step) {
    if (step) steps_.push_back(std::move(step));
}

Image PixelPass::run(const Image& image) const {
    if (steps_.empty() || image.isEmpty() || image.channels() != 4) return image;
    Image out = Image::uninitialized(image.extent(), 4);
    // Without an output image to write to, the input comes back unprocessed.
    if (out.isEmpty()) return image;
    const Extent e = image.extent();
    const std::size_t rowFloats = image.floatsPerRow();
    float* outData = out.mutableData();
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        const std::size_t w = std::size_t(e.width);
        // Twelve floats per pixel: four planes plus the eight of scratch. At width 100 the scratch
        // starts at float 400 of 1200. A buffer for each band means that bands share no memory the
        // steps write to.
        std::vector<float> buffer(w * 12);
        float* planes = buffer.data();
        for (int row = y0; row < y1; ++row) {
            // Steps see plane positions, whereas `row` counts from the top of the image: with e.y
            // = 50, row 3 is passed on as y = 53.
            const PixelRow px{planes, planes + w, planes + 2 * w, planes + 3 * w, e.width, e.x, e.y + row, planes + 4 * w};
            split(image.row(row), px.r, px.g, px.b, px.a, e.width);
            for (const auto& step : steps_) step->run(px);
            join(px.r, px.g, px.b, px.a, outData + rowFloats * std::size_t(row), e.width);
        }
    });
    return out;
}

Image runStep(const Image& image, std::shared_ptr<const PixelStep> step) {
    PixelPass pass;
    pass.add(std::move(step));
    return pass.run(image);
}

} // namespace lumivale::Renderer
