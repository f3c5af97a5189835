/*
 * Implements the storage behind Image: pixel blocks come from the buffer pool, are shared between
 * copies through a reference count and are separated on the first write. The constructors report
 * failure by leaving the image empty, while mutableData throws, because it has no empty result to
 * give.
 */
#include "imaging/Image.h"

#include "imaging/BufferPool.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace lumivale {

namespace {

// Renders allocate the same few sizes over and over: pooled while a screen holds the pool.
std::shared_ptr<float[]> allocatePixels(std::size_t floats) {
    auto* raw = static_cast<float*>(imaging::BufferPool::tryTake(floats * sizeof(float)));
    if (!raw) return {};
    return std::shared_ptr<float[]>(raw, imaging::LargeBufferRelease());
}

} // namespace

Image::Image(int width, int height, int channels) : Image(Extent{0, 0, width, height}, channels) {}

Image::Image(Extent extent, int channels) : Image(extent, channels, NoFill{}) {
    // The delegated constructor left the image empty, so there is nothing to clear.
    if (!pixels_) return;
    const std::size_t stride = floatsPerRow();
    imaging::parallelRows(extent_.height, [&](int y0, int y1) {
        std::fill_n(pixels_.get() + stride * y0, stride * (y1 - y0), 0.0f);
    });
}

Image::Image(Extent extent, int channels, NoFill) {
    if (!isAllowed(extent, channels)) return;
    // An allocation the machine cannot satisfy gives an empty image, like an oversized request.
    pixels_ = allocatePixels(std::size_t(extent.width) * std::size_t(extent.height) * channels);
    if (!pixels_) return;
    // Set only once the pixels exist, so a failed image keeps a zero extent and loops over its
    // size do nothing.
    extent_ = extent;
    channels_ = channels;
}

Extent intersection(const Extent& a, const Extent& b) {
    // The sums need 64 bits: x = 2,000,000,000 with width 1,000,000,000 ends past the int range.
    // The shared width is no larger than either input's, so it fits an int again.
    const long long x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const long long x1 = std::min<long long>(0LL + a.x + a.width, 0LL + b.x + b.width);
    const long long y1 = std::min<long long>(0LL + a.y + a.height, 0LL + b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

Image Image::uninitialized(Extent extent, int channels) { return Image(extent, channels, NoFill{}); }

bool Image::isAllowed(Extent extent, int channels) {
    if (extent.width <= 0 || extent.height <= 0 || (channels != 1 && channels != 4)) return false;
    return std::size_t(extent.width) * std::size_t(extent.height) <= maxPixels;
}

float* Image::mutableData() {
    // Other images still hold this block, so write to a private copy. Pointers obtained from
    // data() before this call keep referring to the shared block.
    if (pixels_ && pixels_.use_count() > 1) {
        std::shared_ptr<float[]> own = allocatePixels(floatCount());
        if (!own) throw std::bad_alloc();
        std::memcpy(own.get(), pixels_.get(), floatCount() * sizeof(float));
        pixels_ = std::move(own);
    }
    return pixels_.get();
}

} // namespace lumivale
