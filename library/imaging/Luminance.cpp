/*
 * Derives one-channel luminance planes and a measure of local contrast from them.
 * localLuminanceDifference reduces the image to grey, subtracts a blurred copy, and blurs the size
 * of the difference, so each stage works on a single channel.
 */
#include "imaging/Luminance.h"

#include "imaging/ColorSpace.h"
#include "imaging/GaussianBlur.h"

#include <cmath>

namespace lumivale::imaging {

Image luminancePlane(const Image& image) {
    // The returned image shares its pixels with the input until one of them is written.
    if (image.channels() == 1) return image;
    Image plane = Image::uninitialized(image.extent(), 1);
    if (plane.isEmpty()) return {};
    const int w = image.width();
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = image.row(y);
            float* d = plane.mutableRow(y);
            for (int x = 0; x < w; ++x) d[x] = luminance(s[4 * x], s[4 * x + 1], s[4 * x + 2]);
        }
    });
    return plane;
}

Image localLuminanceDifference(const Image& image, double sigma, double spread) {
    const Image grey = luminancePlane(image);
    if (grey.isEmpty()) return {};
    const Image wide = gaussianBlur(grey, sigma);
    Image diff = Image::uninitialized(grey.extent(), 1);
    if (diff.isEmpty()) return {};
    const int w = grey.width();
    parallelRows(grey.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* a = grey.row(y);
            const float* b = wide.row(y);
            float* d = diff.mutableRow(y);
            // The absolute value keeps differences of opposite sign from cancelling in the blur
            // that follows: 0.2 against 0.5 counts as 0.3, as does 0.5 against 0.2.
            for (int x = 0; x < w; ++x) d[x] = std::fabs(a[x] - b[x]);
        }
    });
    return gaussianBlur(diff, spread);
}

} // namespace lumivale::imaging
