#include "imaging/Image.h"

#include <algorithm>
#include <new>

namespace lumivale {

Image::Image(int width, int height, int channels) : Image(Extent{0, 0, width, height}, channels) {}

Image::Image(Extent extent, int channels) : Image(extent, channels, NoFill{}) {
    if (pixels_) std::fill_n(pixels_.get(), floatCount(), 0.0f);
}

Image::Image(Extent extent, int channels, NoFill) {
    if (!isAllowed(extent, channels)) return;
    // An allocation the machine cannot satisfy gives an empty image, like an oversized request.
    float* raw = new (std::nothrow) float[std::size_t(extent.width) * std::size_t(extent.height) * channels];
    if (!raw) return;
    extent_ = extent;
    channels_ = channels;
    pixels_ = std::shared_ptr<float[]>(raw);
}

Image Image::uninitialized(Extent extent, int channels) { return Image(extent, channels, NoFill{}); }

bool Image::isAllowed(Extent extent, int channels) {
    if (extent.width <= 0 || extent.height <= 0 || (channels != 1 && channels != 4)) return false;
    return std::size_t(extent.width) * std::size_t(extent.height) <= maxPixels;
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
