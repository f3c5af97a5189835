/*
 * Fills small float images pixel by pixel from a function of position and channel, and compares
 * images float by float. constantImage and colourfulImage only supply such a function; the loops
 * are in makeImage and opaqueImage.
 */
#include "support/TestImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumivale::testing {

Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn, int channels, int originX,
                int originY) {
    Image image(Extent{originX, originY, width, height}, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) image.mutablePixel(x, y)[c] = fn(x, y, c);
    return image;
}

Image opaqueImage(int width, int height, const std::function<float(int, int, int)>& fn, int originX, int originY) {
    Image image(Extent{originX, originY, width, height}, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.mutablePixel(x, y);
            for (int c = 0; c < 3; ++c) p[c] = fn(x, y, c);
            p[3] = 1.0f;
        }
    return image;
}

Image constantImage(int width, int height, float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    return makeImage(width, height, [&](int, int, int c) { return v[c]; });
}

Image colourfulImage(int width, int height) {
    return opaqueImage(width, height, [](int x, int y, int c) {
        // The sine keeps t within 0.05..0.95, and t * t bends that to 0.0025..0.9025. The factors
        // c + 1 and 3 - c make channel 0 vary fastest down the image and channel 2 fastest across
        // it. At (0, 0) channel 0 is 0.5 * 0.5 = 0.25.
        const double t = 0.5 + 0.45 * std::sin(0.37 * x * (c + 1) + 0.23 * y * (3 - c) + c);
        return float(t * t);
    });
}

double maxAbsDiff(const Image& a, const Image& b) {
    // Returning here also keeps the loop from reading past the end of a smaller b.
    if (a.extent() != b.extent() || a.channels() != b.channels()) return INFINITY;
    double worst = 0;
    for (std::size_t i = 0; i < a.floatCount(); ++i)
        worst = std::max(worst, std::fabs(double(a.data()[i]) - double(b.data()[i])));
    return worst;
}

bool sameBytes(const Image& a, const Image& b) {
    // The extents and channels are compared first so that memcmp gets two buffers of one length.
    // The comparison is of bits: 0.0 and -0.0 differ.
    return a.extent() == b.extent() && a.channels() == b.channels() &&
           std::memcmp(a.data(), b.data(), a.floatCount() * sizeof(float)) == 0;
}

bool allFinite(const Image& image) {
    for (std::size_t i = 0; i < image.floatCount(); ++i)
        if (!std::isfinite(image.data()[i])) return false;
    return true;
}

} // namespace lumivale::testing
