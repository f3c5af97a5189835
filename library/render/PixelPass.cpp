#include "render/PixelPass.h"

#include "imaging/Parallel.h"

#include <algorithm>

namespace lumivale::Renderer {

void PixelPass::add(std::shared_ptr<const PixelStep> step) {
    if (step) steps_.push_back(std::move(step));
}

Image PixelPass::run(const Image& image) const {
    if (steps_.empty() || image.isEmpty() || image.channels() != 4) return image;
    Image out = Image::uninitialized(image.extent(), 4);
    if (out.isEmpty()) return image;
    const Extent e = image.extent();
    const std::size_t rowFloats = image.floatsPerRow();
    float* outData = out.mutableData();
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        std::vector<float> scratch(std::size_t(e.width) * 8);
        for (int row = y0; row < y1; ++row) {
            float* dst = outData + rowFloats * std::size_t(row);
            std::copy_n(image.row(row), rowFloats, dst);
            for (const auto& step : steps_) step->run(dst, e.width, e.x, e.y + row, scratch.data());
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
