#include "imaging/Sharpen.h"

#include "imaging/ColorSpace.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Parallel.h"

#include <cmath>

namespace lumivale::imaging {

namespace {

bool neutral(const Image& image, double radius, double amount) {
    return image.isEmpty() || !std::isfinite(radius) || !std::isfinite(amount) || amount == 0.0 || !(radius >= 0.05);
}

} // namespace

Image unsharpMask(const Image& image, double radius, double intensity) {
    if (neutral(image, radius, intensity)) return image;
    const Image blurred = gaussianBlur(image, radius);
    if (blurred.isEmpty()) return image;
    Image out = Image::uninitialized(image.extent(), image.channels());
    if (out.isEmpty()) return image;
    const float k = float(intensity);
    const int c = image.channels();
    const std::size_t n = image.floatsPerRow();
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = image.row(y);
            const float* b = blurred.row(y);
            float* d = out.mutableRow(y);
            for (std::size_t i = 0; i < n; ++i) d[i] = s[i] + k * (s[i] - b[i]);
            if (c == 4)
                for (std::size_t i = 3; i < n; i += 4) d[i] = s[i];
        }
    });
    return out;
}

Image sharpenLuminance(const Image& image, double radius, double sharpness) {
    if (neutral(image, radius, sharpness)) return image;
    if (image.channels() == 1) return unsharpMask(image, radius, sharpness);
    Image luma = Image::uninitialized(image.extent(), 1);
    Image out = Image::uninitialized(image.extent(), 4);
    if (luma.isEmpty() || out.isEmpty()) return image;
    const int w = image.width();
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = image.row(y);
            float* l = luma.mutableRow(y);
            for (int x = 0; x < w; ++x) l[x] = luminance(s[4 * x], s[4 * x + 1], s[4 * x + 2]);
        }
    });
    const Image blurred = gaussianBlur(luma, radius);
    const float k = float(sharpness);
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = image.row(y);
            const float* l = luma.row(y);
            const float* b = blurred.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                const float add = k * (l[x] - b[x]);
                d[4 * x] = s[4 * x] + add;
                d[4 * x + 1] = s[4 * x + 1] + add;
                d[4 * x + 2] = s[4 * x + 2] + add;
                d[4 * x + 3] = s[4 * x + 3];
            }
        }
    });
    return out;
}

} // namespace lumivale::imaging
