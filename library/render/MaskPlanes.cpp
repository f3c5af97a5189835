#include "render/MaskPlanes.h"

#include "imaging/AffineTransform.h"
#include "imaging/ColorSpace.h"
#include "imaging/Resample.h"
#include "imaging/Warp.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumivale::Renderer::MaskPlanes {

namespace {

// Writes fn(pixel) for the pixels of `image` inside `extent` and 0 elsewhere.
template <class F>
Image planeOver(const Image& image, const Extent& extent, const F& fn) {
    if (image.isEmpty() || extent.isEmpty()) return {};
    Image out = Image::uninitialized(extent, 1);
    if (out.isEmpty()) return {};
    const Extent& e = image.extent();
    const int c = image.channels();
    const long long left = std::clamp<long long>((long long)e.x - extent.x, 0, extent.width);
    const long long right = std::clamp<long long>((long long)e.x + e.width - extent.x, left, extent.width);
    imaging::parallelRows(extent.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* d = out.mutableRow(y);
            const long long sy = (long long)extent.y + y - e.y;
            if (sy < 0 || sy >= e.height || left == right) {
                std::fill_n(d, extent.width, 0.0f);
                continue;
            }
            std::fill_n(d, left, 0.0f);
            const float* s = image.pixel(int(extent.x + left - e.x), int(sy));
            for (long long x = left; x < right; ++x, s += c) d[x] = fn(s);
            std::fill(d + right, d + extent.width, 0.0f);
        }
    });
    return out;
}

} // namespace

Image redPlane(const Image& image) {
    if (image.isEmpty() || image.channels() == 1) return image;
    return planeOver(image, image.extent(), [](const float* p) { return p[0]; });
}

Image redPlaneOver(const Image& image, const Extent& extent) {
    if (image.channels() == 1 && image.extent() == extent) return image;
    return planeOver(image, extent, [](const float* p) { return p[0]; });
}

Image luminanceOver(const Image& image, const Extent& extent) {
    if (image.channels() == 1) return redPlaneOver(image, extent);
    return planeOver(image, extent, [](const float* p) { return imaging::luminance(p[0], p[1], p[2]); });
}

Image stretch(const Image& image, const Extent& extent) {
    Image source = redPlane(image);
    if (source.isEmpty() || extent.isEmpty()) return {};
    source = imaging::moveToOrigin(std::move(source));
    while (source.width() >= 4 && source.height() >= 4 && source.width() > 2 * extent.width &&
           source.height() > 2 * extent.height) {
        Image half = imaging::boxHalf(source);
        if (half.isEmpty()) break;
        source = std::move(half);
    }
    if (source.width() == extent.width && source.height() == extent.height) {
        source.setOrigin(extent.x, extent.y);
        return source;
    }
    const AffineTransform toExtent =
        AffineTransform::scale(double(extent.width) / source.width(), double(extent.height) / source.height())
            .then(AffineTransform::translation(extent.x, extent.y));
    return imaging::affineWarp(source, toExtent, extent, imaging::EdgeMode::clamp);
}

Extent supportOf(const Image& plane) {
    if (plane.isEmpty()) return {};
    const int width = plane.width(), height = plane.height();
    std::vector<int> first(height, width), last(height, -1);
    imaging::parallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* r = plane.row(y);
            int x = 0;
            while (x < width && !(r[x] > 0.0f)) ++x;
            if (x == width) continue;
            int z = width - 1;
            while (!(r[z] > 0.0f)) --z;
            first[y] = x;
            last[y] = z;
        }
    });
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = 0; y < height; ++y) {
        if (last[y] < 0) continue;
        x0 = std::min(x0, first[y]);
        x1 = std::max(x1, last[y]);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0) return {};
    return Extent{plane.extent().x + x0, plane.extent().y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

ColorCurves greyCurve(const std::function<float(float)>& fn) {
    std::vector<float> values(1024);
    for (int i = 0; i < 1024; ++i) values[i] = fn(float(i) / 1023.0f);
    return ColorCurves::grey(values, ColorSpace::linearSRGB);
}

} // namespace lumivale::Renderer::MaskPlanes
