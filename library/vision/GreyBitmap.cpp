/*
 * Converts an image to 8-bit sRGB codes and, for colour, mixes the three codes of each pixel into
 * one grey.
 */
#include "vision/GreyBitmap.h"

#include "imageio/ColorProfile.h"

#include <cmath>

namespace lumivale {

std::vector<std::uint8_t> greyBitmap(const Image& image) {
    if (image.isEmpty()) return {};
    const std::size_t pixels = image.pixelCount();
    if (image.channels() == 1) {
        std::vector<std::uint8_t> grey(pixels);
        ColorProfile::toSrgb8(image, 0, image.height(), grey.data());
        return grey;
    }
    std::vector<std::uint8_t> rgb(pixels * 3);
    ColorProfile::toSrgb8(image, 0, image.height(), rgb.data());
    std::vector<std::uint8_t> grey(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgb.data() + 3 * i;
        // The weights sum to 1, so the result stays within 0..255: pure green (0, 255, 0) gives
        // 182.376, stored as 182.
        grey[i] = std::uint8_t(std::lround(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]));
    }
    return grey;
}

} // namespace lumivale
