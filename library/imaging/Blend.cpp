/*
 * Combines images pixel by pixel over a background that fixes the extent and channel count of the
 * result. Both public functions pass a per-pixel function to overBackground, which walks the rows
 * in parallel and supplies plane coordinates; readRGBA uses those to sample the other images,
 * whose extents may differ.
 */
#include "imaging/Blend.h"

#include "imaging/Parallel.h"

namespace lumivale::imaging {

namespace {

// Reads pixel (x, y) of the plane (absolute coordinates) as RGBA; outside the image gives `outside`.
inline void readRGBA(const Image& image, long long x, long long y, float* px, const float* outside) {
    const Extent& e = image.extent();
    // Turns plane coordinates into image ones: with e.x = 10, x = 12 reads column 2. The 64-bit
    // type keeps the subtraction from overflowing.
    const long long ix = x - e.x, iy = y - e.y;
    if (image.isEmpty() || ix < 0 || iy < 0 || ix >= e.width || iy >= e.height) {
        for (int c = 0; c < 4; ++c) px[c] = outside[c];
        return;
    }
    const float* p = image.pixel(int(ix), int(iy));
    if (image.channels() == 4) {
        for (int c = 0; c < 4; ++c) px[c] = p[c];
    } else {
        px[0] = px[1] = px[2] = p[0];
        px[3] = 1.0f;
    }
}

// Runs fn(x, y, bgPixel, out) for every pixel of `background`, writing the background's channel count.
template <class F>
Image overBackground(const Image& background, const F& fn) {
    if (background.isEmpty()) return {};
    const Extent& e = background.extent();
    Image out = Image::uninitialized(e, background.channels());
    if (out.isEmpty()) return {};
    const int channels = background.channels();
    // fn runs on several rows at once, so it must not write shared state.
    parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* src = background.row(y);
            float* dst = out.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                float bg[4], result[4];
                if (channels == 4) {
                    for (int c = 0; c < 4; ++c) bg[c] = src[4 * x + c];
                } else {
                    bg[0] = bg[1] = bg[2] = src[x];
                    bg[3] = 1.0f;
                }
                fn((long long)e.x + x, (long long)e.y + y, bg, result);
                if (channels == 4) {
                    for (int c = 0; c < 4; ++c) dst[4 * x + c] = result[c];
                } else {
                    // A background without four channels keeps only the first component; the
                    // computed alpha is dropped.
                    dst[x] = result[0];
                }
            }
        }
    });
    return out;
}

} // namespace

// Where input does not reach, it counts as transparent black.
Image blend(BlendMode mode, const Image& input, const Image& background) {
    static const float clear[4] = {0, 0, 0, 0};
    return overBackground(background, [&](long long x, long long y, const float* bg, float* out) {
        float in[4];
        readRGBA(input, x, y, in, clear);
        blendPixel(mode, in, bg, out);
    });
}

// Outside adjusted the base pixel stands in for it, and outside the mask the weight is 0. Only the
// mask's first channel is used.
Image blendWithMask(const Image& adjusted, const Image& base, const Image& mask) {
    static const float none[4] = {0, 0, 0, 0};
    return overBackground(base, [&](long long x, long long y, const float* bg, float* out) {
        float adj[4], m[4];
        readRGBA(adjusted, x, y, adj, bg);
        readRGBA(mask, x, y, m, none);
        maskPixel(adj, bg, m[0], out);
    });
}

} // namespace lumivale::imaging
