/*
 * Sharpens by adding back a multiple of what a Gaussian blur removes, either on the channels
 * directly or on luminance alone. Both entry points share one test for settings that change
 * nothing, and return the input image when the output cannot be made.
 */
#include "imaging/Sharpen.h"

#include "imaging/GaussianBlur.h"
#include "imaging/Luminance.h"
#include "imaging/Parallel.h"

#include <cmath>

namespace lumivale::imaging {

namespace {

// The entry points call this before any blur, so past it the image has pixels and both numbers are
// finite.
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
            // With s = 0.6, b = 0.5 and k = 2 the result is 0.8; flat areas, where s equals b,
            // stay as they are.
            for (std::size_t i = 0; i < n; ++i) d[i] = s[i] + k * (s[i] - b[i]);
            // The loop above treats alpha like colour to stay free of branches, so the source
            // alpha is put back here.
            if (c == 4)
                for (std::size_t i = 3; i < n; i += 4) d[i] = s[i];
        }
    });
    return out;
}

Image sharpenLuminance(const Image& image, double radius, double sharpness) {
    if (neutral(image, radius, sharpness)) return image;
    if (image.channels() == 1) return unsharpMask(image, radius, sharpness);
    const Image luma = luminancePlane(image);
    if (luma.isEmpty()) return image;
    const Image blurred = gaussianBlur(luma, radius);
    const float k = float(sharpness);
    Image out = addToColourChannels(image, [&](int y) {
        // The row pointers are fetched once per row; the returned function gives the amount to add
        // at column x.
        return [l = luma.row(y), b = blurred.row(y), k](int x) { return k * (l[x] - b[x]); };
    });
    return out.isEmpty() ? image : out;
}

} // namespace lumivale::imaging
