/*
 * Moves stored pixels to their upright places by EXIF orientation: storedToUpright holds the one
 * coordinate mapping, and apply runs it over the whole picture once normalized has turned
 * out-of-range numbers into 1.
 */
#include "imageio/Orientation.h"

#include <tbb/parallel_for.h>

#include <cstring>

namespace lumivale::Orientation {

int normalized(int orientation) {
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool swapsAxes(int orientation) {
    return normalized(orientation) >= 5;
}

// w and h are the stored sizes. With w = 4 and h = 3, orientation 6 sends stored pixel (0, 0) to x
// = 3 - 1 - 0 = 2, y = 0, the upright top right corner.
void storedToUpright(int orientation, int c, int r, int w, int h, int& x, int& y) {
    switch (normalized(orientation)) {
    case 2: x = w - 1 - c; y = r; break;
    case 3: x = w - 1 - c; y = h - 1 - r; break;
    case 4: x = c; y = h - 1 - r; break;
    case 5: x = r; y = c; break;
    case 6: x = h - 1 - r; y = c; break;
    case 7: x = h - 1 - r; y = w - 1 - c; break;
    case 8: x = r; y = w - 1 - c; break;
    default: x = c; y = r; break;
    }
}

Image apply(const Image& stored, int orientation) {
    orientation = normalized(orientation);
    if (orientation == 1 || stored.isEmpty()) return stored;
    const int w = stored.width(), h = stored.height(), channels = stored.channels();
    const bool swap = swapsAxes(orientation);
    // The buffer can start uninitialized because the mapping is one-to-one: every upright pixel is
    // written exactly once, and parallel rows never touch the same one.
    Image upright = Image::uninitialized({0, 0, swap ? h : w, swap ? w : h}, channels);
    float* out = upright.mutableData();
    const std::size_t outRow = upright.floatsPerRow();
    tbb::parallel_for(0, h, [&](int r) {
        const float* in = stored.row(r);
        for (int c = 0; c < w; ++c) {
            int x = 0, y = 0;
            storedToUpright(orientation, c, r, w, h, x, y);
            std::memcpy(out + outRow * y + std::size_t(x) * channels, in + std::size_t(c) * channels,
                        sizeof(float) * channels);
        }
    });
    return upright;
}

} // namespace lumivale::Orientation
