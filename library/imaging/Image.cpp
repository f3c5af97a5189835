#include "imaging/Image.h"

#include <algorithm>

namespace lumivale {

Image::Image(int width, int height, int channels) : Image(Extent{0, 0, width, height}, channels) {}

Image::Image(Extent extent, int channels) : channels_(channels) {
    if (extent.width <= 0 || extent.height <= 0 || (channels != 1 && channels != 4)) return;
    if (std::size_t(extent.width) * std::size_t(extent.height) > maxPixels) return;
    extent_ = extent;
    pixels_ = std::shared_ptr<float[]>(new float[floatCount()]());
}

float* Image::mutableData() {
    if (pixels_ && pixels_.use_count() > 1) {
        std::shared_ptr<float[]> own(new float[floatCount()]);
        std::copy_n(pixels_.get(), floatCount(), own.get());
        pixels_ = std::move(own);
    }
    return pixels_.get();
}

} // namespace lumivale
