/*
 * Supplies the one-channel plane operations that mask building rests on: extracting red or
 * luminance over an extent, resizing, blurring, finding the covered area and tabulating a curve.
 * Planes of a different size go through stretch, which halves large sources by block means before
 * a bilinear read. Wide blurs in stretchBlurred use the same two helpers, blurring a reduced copy
 * and reading it back at the target size. Failures come back as empty images, which callers have
 * to test for.
 */
#include "render/MaskPlanes.h"

#include "imaging/ColorSpace.h"
#include "imaging/GaussianBlur.h"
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
    // First and one-past-last column that the image covers, counted from the extent's left side
    // and worked out in 64 bits so that distant origins do not overflow. An image at x = 10 of
    // width 50 in an extent at 0 of width 40 gives 10 and 40.
    const long long left = std::clamp<long long>((long long)e.x - extent.x, 0, extent.width);
    const long long right = std::clamp<long long>((long long)e.x + e.width - extent.x, left, extent.width);
    imaging::parallelRows(extent.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* d = out.mutableRow(y);
            const long long sy = (long long)extent.y + y - e.y;
            // Must come before the pixel address is taken, which would lie outside the image for
            // these rows.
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
    // Both conditions are needed: a plane of the right size at another position still has to be
    // shifted.
    if (image.channels() == 1 && image.extent() == extent) return image;
    return planeOver(image, extent, [](const float* p) { return p[0]; });
}

Image luminanceOver(const Image& image, const Extent& extent) {
    // A single channel already is the grey value, and p[1] and p[2] would read its neighbours.
    if (image.channels() == 1) return redPlaneOver(image, extent);
    return planeOver(image, extent, [](const float* p) { return imaging::luminance(p[0], p[1], p[2]); });
}

namespace {

// Reduced pixels per standard deviation from which a blur is taken on a reduced plane.
constexpr double reducedPixelsPerSigma = 4.0;

// The plane extended by `pad` pixels on every side (edge pixels repeated) and reduced by factor x factor
// blocks, each the mean of the pixels it holds (the right and bottom blocks may be partial). The padding
// lets a blur of the reduced plane see the edges repeated as a full-size blur would.
Image reduceBlocks(const Image& plane, int factor, int pad) {
    const int w = plane.width(), h = plane.height();
    const int pw = w + 2 * pad, ph = h + 2 * pad;
    // Rounded up so that leftover pixels get a block of their own: 10 pixels in blocks of 4 make 3
    // blocks, the last one 2 wide.
    const int rw = (pw + factor - 1) / factor, rh = (ph + factor - 1) / factor;
    Image out = Image::uninitialized(Extent{0, 0, rw, rh}, 1);
    if (out.isEmpty()) return {};
    imaging::parallelBands(rh, 4, [&](int j0, int j1) {
        std::vector<double> sums(static_cast<std::size_t>(rw));
        std::vector<float> padded(static_cast<std::size_t>(pw));
        for (int j = j0; j < j1; ++j) {
            std::fill(sums.begin(), sums.end(), 0.0);
            const int y0 = j * factor, y1 = std::min(ph, y0 + factor);
            for (int y = y0; y < y1; ++y) {
                // Clamping the row number repeats the top and bottom edges, while padRow extends
                // the row sideways.
                padRow(plane.row(std::clamp(y - pad, 0, h - 1)), w, pad, padded.data());
                for (int i = 0; i < rw; ++i) {
                    const int x1 = std::min(pw, (i + 1) * factor);
                    double s = 0;
                    for (int x = i * factor; x < x1; ++x) s += padded[std::size_t(x)];
                    sums[std::size_t(i)] += s;
                }
            }
            float* d = out.mutableRow(j);
            for (int i = 0; i < rw; ++i) {
                // Counts the pixels really in the block. One cut to 2 columns by 4 rows is divided
                // by 8, not 16, and so does not darken the border.
                const int count = (std::min(pw, (i + 1) * factor) - i * factor) * (y1 - y0);
                d[i] = float(sums[std::size_t(i)] / count);
            }
        }
    });
    return out;
}

// `source` read bilinearly (pixel centres, edges repeated) at the centres of the pixels of `extent`, which
// spans spanX x spanY source pixels from `offset` source pixels in on both axes.
Image readBilinear(const Image& source, const Extent& extent, double spanX, double spanY, double offset = 0) {
    // Pixel x has its centre at x + 0.5, hence the half added before scaling and taken off after.
    // With 4 source pixels spread over 8, pixel 1 reads at 0.25, between source pixels 0 and 1.
    const double stepX = spanX / extent.width, stepY = spanY / extent.height;
    const std::vector<Tap> across =
        taps(extent.width, source.width(), [&](int x) { return (x + 0.5) * stepX + offset - 0.5; });
    const std::vector<Tap> down =
        taps(extent.height, source.height(), [&](int y) { return (y + 0.5) * stepY + offset - 0.5; });
    Image out = Image::uninitialized(extent, 1);
    if (out.isEmpty()) return {};
    imaging::parallelRows(extent.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Tap& t = down[std::size_t(y)];
            const float* r0 = source.row(t.i0);
            const float* r1 = source.row(t.i1);
            float* d = out.mutableRow(y);
            for (int x = 0; x < extent.width; ++x) d[x] = bilinear(r0, r1, across[std::size_t(x)], t);
        }
    });
    return out;
}

} // namespace

Image stretch(const Image& image, const Extent& extent) {
    Image source = redPlane(image);
    if (source.isEmpty() || extent.isEmpty()) return {};
    source = imaging::moveToOrigin(std::move(source));
    // A bilinear read looks at two pixels per axis and would skip some at larger steps. Going from
    // 4000 x 3000 to 500 x 375, the source is halved to 2000 and then 1000 wide; the final step of
    // 2 reads at 0.5, 2.5 and so on, the mean of each pair.
    while (source.width() >= 4 && source.height() >= 4 && source.width() > 2 * extent.width &&
           source.height() > 2 * extent.height) {
        Image half = reduceBlocks(source, 2, 0);
        if (half.isEmpty()) break;
        source = std::move(half);
    }
    if (source.width() == extent.width && source.height() == extent.height) {
        source.setOrigin(extent.x, extent.y);
        return source;
    }
    return readBilinear(source, extent, source.width(), source.height());
}

Image stretchBlurred(const Image& image, const Extent& extent, double sigma) {
    Image source = redPlane(image);
    if (source.isEmpty() || extent.isEmpty()) return {};
    // Also catches a sigma that is not a number.
    if (!(sigma > 0)) return stretch(source, extent);
    sigma = std::min(sigma, imaging::maxBlurSigma);
    // The blur in source pixels; the stretch keeps the aspect ratio, or nearly.
    const double scale = std::sqrt(double(extent.width) / source.width() * extent.height / source.height());
    // Sigma is given in target pixels. Stretching 1000 x 750 to 4000 x 3000 has a scale of 4, so a
    // sigma of 80 becomes 20 here, and the factor below becomes 5.
    const double sourceSigma = sigma / scale;
    const int factor = int(std::min<double>(std::floor(sourceSigma / reducedPixelsPerSigma),
                                            std::min(source.width(), source.height()) / 2));
    // Below 8 source pixels of sigma a reduction gains nothing, so the plane is stretched first
    // and blurred at full size.
    if (factor < 2) return imaging::gaussianBlur(stretch(source, extent), sigma);

    // Padded by four standard deviations, whole blocks of it.
    const int pad = int(std::ceil(4 * sourceSigma / factor)) * factor;
    const Image reduced = reduceBlocks(source, factor, pad);
    if (reduced.isEmpty()) return imaging::gaussianBlur(stretch(source, extent), sigma);
    // The block mean spreads by (f^2 - 1) / 12 and the bilinear read-back by f^2 / 6 source pixels squared.
    const double f2 = double(factor) * factor;
    // Variances add, so the spread of the other two steps is taken off first: 400 - 2 - 4.17
    // leaves 393.83, a sigma of 19.85 source pixels or 3.97 reduced ones.
    const double reducedSigma = std::sqrt(std::max(0.0, sourceSigma * sourceSigma - (f2 - 1) / 12 - f2 / 6)) / factor;
    const Image low = imaging::gaussianBlur(reduced, reducedSigma);
    return readBilinear(low, extent, double(source.width()) / factor, double(source.height()) / factor,
                        double(pad) / factor);
}

Image blurred(const Image& plane, double sigma) { return stretchBlurred(plane, plane.extent(), sigma); }

Extent supportOf(const Image& plane) {
    if (plane.isEmpty()) return {};
    const int width = plane.width(), height = plane.height();
    // A last of -1 marks a row without any positive pixel. The threads write to separate rows, so
    // no lock is needed.
    std::vector<int> first(height, width), last(height, -1);
    imaging::parallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* r = plane.row(y);
            int x = 0;
            while (x < width && !(r[x] > 0.0f)) ++x;
            if (x == width) continue;
            // Needs no bound of its own, because the pixel found at x stops it.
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
    // The box is in the plane's own coordinates and includes both ends: columns 3 to 7 give a
    // width of 5.
    return Extent{plane.extent().x + x0, plane.extent().y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

ColorCurves greyCurve(const std::function<float(float)>& fn) {
    std::vector<float> values(1024);
    // fn is sampled at 1024 even steps, with the first exactly at 0 and the last at 1, and is not
    // kept afterwards, so it may capture local variables.
    for (int i = 0; i < 1024; ++i) values[i] = fn(float(i) / 1023.0f);
    return ColorCurves::grey(values, ColorSpace::linearSRGB);
}

} // namespace lumivale::Renderer::MaskPlanes
