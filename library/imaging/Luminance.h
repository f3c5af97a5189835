#pragma once

#include "imaging/Image.h"
#include "imaging/Parallel.h"

namespace lumivale::imaging {

// The Rec.709 luminance of every pixel of an RGBA image as a one-channel image of the same extent. A
// one-channel image is already grey and comes back as it is. Empty when the plane cannot be allocated.
// Parallel over rows.
Image luminancePlane(const Image& image);

// How much the luminance changes locally: |Y - Y blurred by `sigma`|, blurred again by `spread` (Gaussians
// with edges repeated, see gaussianBlur). One channel, same extent; empty when a plane cannot be allocated.
Image localLuminanceDifference(const Image& image, double sigma, double spread);

// The RGBA `image` with a change of luminance added to each colour channel, so colour differences and
// alpha stay: rowChange(y) gives, for row y (counted from the first row), a callable whose value at x is
// the change of pixel x. Empty when the result cannot be allocated. Parallel over rows.
template <class RowChange>
Image addToColourChannels(const Image& image, const RowChange& rowChange) {
    Image out = Image::uninitialized(image.extent(), 4);
    if (out.isEmpty()) return {};
    const int w = image.width();
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto change = rowChange(y);
            const float* s = image.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                const float add = change(x);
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
