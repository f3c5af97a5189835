#pragma once

#include "imaging/ColorCurves.h"
#include "imaging/Image.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <functional>
#include <vector>

// Small one-channel plane operations shared by the mask builders: mask images are grey, so they are kept
// as one float plane (the red channel of the grey image) instead of four equal channels.
namespace lumivale::Renderer::MaskPlanes {

// The red (or only) channel of the image, same extent. A one-channel image is returned as it is.
Image redPlane(const Image& image);

// The red (or only) channel of the image over `extent`; 0 where the image has no pixel.
Image redPlaneOver(const Image& image, const Extent& extent);

// The Rec.709 luminance of each pixel (what a full desaturation gives) over `extent`, 0 where the image
// has no pixel. A one-channel image is already grey.
Image luminanceOver(const Image& image, const Extent& extent);

// fn(v) of every value of a one-channel plane, in parallel; same extent.
template <class F>
Image map(const Image& plane, const F& fn) {
    if (plane.isEmpty()) return {};
    Image out = Image::uninitialized(plane.extent(), 1);
    if (out.isEmpty()) return {};
    const int width = plane.width();
    imaging::parallelRows(plane.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = plane.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < width; ++x) d[x] = fn(s[x]);
        }
    });
    return out;
}

// fn(a, b) over a's extent, b read at the same plane position (0 where b has no pixel); both one-channel.
template <class F>
Image combine(const Image& a, const Image& b, const F& fn) {
    if (a.isEmpty()) return {};
    const Image bb = redPlaneOver(b, a.extent());
    if (bb.isEmpty()) return {};
    Image out = Image::uninitialized(a.extent(), 1);
    if (out.isEmpty()) return {};
    const int width = a.width();
    imaging::parallelRows(a.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = a.row(y);
            const float* t = bb.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < width; ++x) d[x] = fn(s[x], t[x]);
        }
    });
    return out;
}

// The image stretched onto `extent` (its extent mapped onto the rectangle), sampled bilinearly between
// pixel centres with edge pixels repeated; reductions by more than two first average 2 x 2 blocks so
// that thin strokes are not dropped. The red channel only.
Image stretch(const Image& image, const Extent& extent);

// The image stretched onto `extent` as stretch() does, then blurred by a Gaussian of standard deviation
// `sigma` extent pixels with edges repeated outwards. Wide blurs are taken on the image reduced by whole
// blocks (at least 4 reduced pixels per standard deviation, the reduction's own spread taken out of the
// blur) and read back bilinearly: the same to far better than a mask can show, at a fraction of the cost.
// A sigma that is not a positive number only stretches. The red channel only.
Image stretchBlurred(const Image& image, const Extent& extent, double sigma);

// A one-channel plane blurred in place of its own extent, as stretchBlurred does.
Image blurred(const Image& plane, double sigma);

// Where a sample falls between the centres of two neighbouring pixels along one axis: the pixel i0 before it,
// the one i1 after it (i0 again at the last pixel) and the weight w of i1.
struct Tap {
    int i0, i1;
    float w;
};

// The taps of `count` samples at positions position(x), x = 0 .. count - 1, counted in pixels from the
// centre of the first of `size` pixels; positions beyond either end read the end pixel.
template <class Position>
std::vector<Tap> taps(int count, int size, const Position& position) {
    std::vector<Tap> out(static_cast<std::size_t>(count));
    for (int x = 0; x < count; ++x) {
        const double u = std::clamp(position(x), 0.0, double(size - 1));
        const int i0 = int(u);
        out[std::size_t(x)] = {i0, std::min(i0 + 1, size - 1), float(u - i0)};
    }
    return out;
}

// The bilinear read between rows r0 and r1 at the taps `across` and `down`; a row's values lie `stride`
// floats apart.
inline float bilinear(const float* r0, const float* r1, const Tap& across, const Tap& down, int stride = 1) {
    const std::size_t a = std::size_t(stride) * across.i0, b = std::size_t(stride) * across.i1;
    const float top = r0[a] + (r0[b] - r0[a]) * across.w;
    const float bottom = r1[a] + (r1[b] - r1[a]) * across.w;
    return top + (bottom - top) * down.w;
}

// A row of `width` values extended by `pad` copies of its end values on each side, into out[0 .. width + 2 pad).
inline void padRow(const float* row, int width, int pad, float* out) {
    std::fill_n(out, pad, row[0]);
    std::copy_n(row, width, out + pad);
    std::fill_n(out + pad + width, pad, row[width - 1]);
}

// The smallest extent holding every value above 0, or an empty extent.
Extent supportOf(const Image& plane);

// A 1024-entry grey curve for the colour-curves filter in linear sRGB: entry i is fn(i / 1023).
ColorCurves greyCurve(const std::function<float(float)>& fn);

// 3t^2 - 2t^3 of t = clamp((x - a) / (b - a), 0, 1).
inline float smoothstep(float a, float b, float x) {
    float t = (x - a) / (b - a);
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return t * t * (3.0f - 2.0f * t);
}

} // namespace lumivale::Renderer::MaskPlanes
