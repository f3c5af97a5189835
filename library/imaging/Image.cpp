#include "imaging/Image.h"

#include "imaging/LargeBuffer.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

namespace lumivale {

namespace {

// Released pixel buffers kept for reuse. Large buffers come straight from the operating system, and
// touching fresh pages costs more than many pixel passes; renders allocate the same few sizes over and
// over, so a small pool removes nearly all of that. Written and read by every thread that creates or
// drops an image, under `lock`.
class PixelPool {
public:
    static PixelPool& shared() {
        static PixelPool* pool = new PixelPool;  // never destroyed: images may outlive static teardown
        return *pool;
    }

    float* take(std::size_t floats) {
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto it = free.begin(); it != free.end(); ++it)
                if (it->second == floats) {
                    float* p = it->first;
                    pooledBytes -= floats * sizeof(float);
                    free.erase(it);
                    return p;
                }
        }
        return static_cast<float*>(imaging::tryAllocateLarge(floats * sizeof(float)));
    }

    void give(float* p, std::size_t floats) {
        const std::size_t bytes = floats * sizeof(float);
        if (bytes < minPooledBytes || bytes > maxPooledBytes) {
            imaging::LargeBufferRelease()(p);
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        free.emplace_back(p, floats);
        pooledBytes += bytes;
        while (pooledBytes > maxPooledBytes || free.size() > maxBuffers) {
            pooledBytes -= free.front().second * sizeof(float);
            imaging::LargeBufferRelease()(free.front().first);
            free.pop_front();
        }
    }

private:
    static constexpr std::size_t minPooledBytes = 1 << 20;
    static constexpr std::size_t maxPooledBytes = std::size_t(512) << 20;
    static constexpr std::size_t maxBuffers = 24;

    std::mutex lock;  // guards free and pooledBytes
    std::deque<std::pair<float*, std::size_t>> free;  // oldest first
    std::size_t pooledBytes = 0;
};

std::shared_ptr<float[]> allocatePixels(std::size_t floats) {
    float* raw = PixelPool::shared().take(floats);
    if (!raw) return {};
    return std::shared_ptr<float[]>(raw, [floats](float* p) { PixelPool::shared().give(p, floats); });
}

} // namespace

Image::Image(int width, int height, int channels) : Image(Extent{0, 0, width, height}, channels) {}

Image::Image(Extent extent, int channels) : Image(extent, channels, NoFill{}) {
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
    extent_ = extent;
    channels_ = channels;
}

Image Image::uninitialized(Extent extent, int channels) { return Image(extent, channels, NoFill{}); }

bool Image::isAllowed(Extent extent, int channels) {
    if (extent.width <= 0 || extent.height <= 0 || (channels != 1 && channels != 4)) return false;
    return std::size_t(extent.width) * std::size_t(extent.height) <= maxPixels;
}

float* Image::mutableData() {
    if (pixels_ && pixels_.use_count() > 1) {
        std::shared_ptr<float[]> own = allocatePixels(floatCount());
        if (!own) throw std::bad_alloc();
        std::memcpy(own.get(), pixels_.get(), floatCount() * sizeof(float));
        pixels_ = std::move(own);
    }
    return pixels_.get();
}

} // namespace lumivale
