#pragma once

#include <cstddef>
#include <memory>

namespace lumivale {

// An integer pixel rectangle. Origin is the top-left pixel; rows go down.
struct Extent {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && py >= y && px - x < width && py - y < height; }
    bool operator==(const Extent&) const = default;
};

// The pixels two extents share; empty when none.
Extent intersection(const Extent& a, const Extent& b);

// A float32 image, interleaved, rows top-down: 4 channels (RGBA, linear light, unbounded) or 1 channel
// (masks and single planes). Copies share pixels; the first write through mutableData() to a shared
// image gives it its own copy, so images can be passed and returned by value cheaply.
//
// Colour values are premultiplied by alpha, as the engine's compositing assumes; alpha is 1 almost
// everywhere, and below 1 only where a warp reads outside its source or a producer says so.
class Image {
public:
    // The largest image the engine accepts, in pixels; bigger requests give an empty image.
    static constexpr std::size_t maxPixels = 500'000'000;

    Image() = default;
    // Pixels are zero-filled. Sizes that are not positive or exceed maxPixels, or a channel count
    // other than 1 or 4, give an empty image.
    Image(int width, int height, int channels = 4);
    Image(Extent extent, int channels = 4);

    // Like the constructor, but the pixels are left unset: for producers that write every pixel.
    static Image uninitialized(Extent extent, int channels = 4);

    // Whether an image of that size and channel count may be made.
    static bool isAllowed(Extent extent, int channels);

    bool isEmpty() const { return !pixels_; }
    const Extent& extent() const { return extent_; }
    int width() const { return extent_.width; }
    int height() const { return extent_.height; }
    int channels() const { return channels_; }
    std::size_t pixelCount() const { return std::size_t(extent_.width) * std::size_t(extent_.height); }
    std::size_t floatsPerRow() const { return std::size_t(extent_.width) * channels_; }
    std::size_t floatCount() const { return floatsPerRow() * extent_.height; }

    // Moves the image in the plane without touching pixels.
    void setOrigin(int x, int y) {
        extent_.x = x;
        extent_.y = y;
    }

    const float* data() const { return pixels_.get(); }
    float* mutableData();
    const float* row(int y) const { return data() + floatsPerRow() * y; }
    float* mutableRow(int y) { return mutableData() + floatsPerRow() * y; }
    // x and y count from the image's first pixel, not from the plane's origin.
    const float* pixel(int x, int y) const { return row(y) + std::size_t(x) * channels_; }
    float* mutablePixel(int x, int y) { return mutableRow(y) + std::size_t(x) * channels_; }

private:
    struct NoFill {};
    Image(Extent extent, int channels, NoFill);

    Extent extent_;
    int channels_ = 4;
    std::shared_ptr<float[]> pixels_;
};

} // namespace lumivale
