/*
 * Finds how a frame has to be warped to lie on a reference, and does the warping. Images are
 * reduced to small 8-bit proxies, registerFrame() gets a candidate homography from them and tests
 * it by warping the proxy and measuring what difference remains. toFullSize() then carries the
 * accepted result over to full resolution, where warp() applies it to the real pixels. The
 * functions share no state, but the scale given to toFullSize() has to be the one the proxies were
 * made at.
 */
#include "merge/MergeAlignment.h"

#include "imageio/ColorProfile.h"
#include "imaging/Warp.h"
#include "vision/HomographyRegistration.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumivale::Merge {

namespace {

GreyPlane greenPlane(const Bitmap& b) {
    // The green channel stands for brightness here, as in the difference measure.
    GreyPlane plane{b.width, b.height, std::vector<std::uint8_t>(std::size_t(b.width) * b.height)};
    for (std::size_t i = 0; i < plane.pixels.size(); ++i) plane.pixels[i] = b.rgba[4 * i + 1];
    return plane;
}

} // namespace

Bitmap renderBitmap(const Image& image, const Extent& area) {
    Bitmap out;
    if (area.isEmpty() || !Image::isAllowed(area, 4)) return out;
    out.width = area.width;
    out.height = area.height;
    // Zero in all four channels is transparent black, so the early returns below already leave a
    // valid picture of the full size.
    out.rgba.assign(std::size_t(area.width) * area.height * 4, 0);
    const Extent covered = image.isEmpty() ? Extent{} : intersection(image.extent(), area);
    if (covered.isEmpty()) return out;
    Image part = imaging::crop(image, covered);
    if (part.channels() != 4) return out;
    std::vector<std::uint8_t> rgb(std::size_t(covered.width) * covered.height * 3);
    ColorProfile::toSrgb8(part, 0, covered.height, rgb.data());
    for (int y = 0; y < covered.height; ++y) {
        const float* src = part.row(y);
        // Shifts from the covered part to its place in the area: if the area starts at x = 10 and
        // the covered part at 15, each row is written from pixel 5 on.
        std::uint8_t* dst = out.rgba.data() +
                            (std::size_t(covered.y - area.y + y) * area.width + (covered.x - area.x)) * 4;
        const std::uint8_t* c = rgb.data() + std::size_t(y) * covered.width * 3;
        for (int x = 0; x < covered.width; ++x) {
            const float a = std::clamp(src[4 * x + 3], 0.0f, 1.0f);
            dst[4 * x] = c[3 * x];
            dst[4 * x + 1] = c[3 * x + 1];
            dst[4 * x + 2] = c[3 * x + 2];
            dst[4 * x + 3] = std::uint8_t(std::lround(a * 255.0f));
        }
    }
    return out;
}

Image imageOf(const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return {};
    return ColorProfile::importPixels(bitmap.rgba.data(), bitmap.width, bitmap.height, std::size_t(bitmap.width) * 4,
                                      4, ColorProfile::SampleType::uint8, {});
}

double proxyScale(const Extent& extent, int maxSide) {
    const int longer = std::max(extent.width, extent.height);
    if (longer <= 0) return 1;
    // With maxSide 900, a 3600 by 2400 image gets 0.25 and a 600 by 400 image stays at 1.
    return std::min(1.0, double(maxSide) / double(longer));
}

std::optional<Bitmap> proxy(const Image& image, int maxSide) {
    const auto small = proxyImage(image, maxSide);
    if (!small) return std::nullopt;
    return renderBitmap(*small, small->extent());
}

std::optional<Image> proxyImage(const Image& image, int maxSide) {
    if (image.isEmpty() || image.width() < 1 || image.height() < 1 || maxSide < 1) return std::nullopt;
    const double s = proxyScale(image.extent(), maxSide);
    const int w = int(std::floor(image.width() * s)), h = int(std::floor(image.height() * s));
    // A very thin image can vanish: 2000 by 2 at a limit of 900 has the scale 0.45, and its height
    // of 0.9 is floored to 0.
    if (w < 1 || h < 1) return std::nullopt;
    if (w == image.width() && h == image.height()) return imaging::moveToOrigin(image);
    if (image.channels() != 4) return std::nullopt;
    // Area averaging: anti-aliased like the platform's scaling, and far cheaper than a Lanczos kernel
    // this wide on a full-size frame.
    Image small = Image::uninitialized({0, 0, w, h});
    if (small.isEmpty()) return std::nullopt;
    const cv::Mat source(image.height(), image.width(), CV_32FC4, const_cast<float*>(image.data()));
    // Both matrices only wrap the images' memory, with rows packed without gaps. Since the target
    // already has the size and type that resize() wants, OpenCV writes straight into `small`; with
    // any other it would allocate a buffer of its own and leave `small` unfilled.
    cv::Mat target(h, w, CV_32FC4, small.mutableData());
    cv::resize(source, target, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    return small;
}

Homography compose(const Homography& a, const Homography& b) {
    Homography r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += a.h[i * 3 + k] * b.h[k * 3 + j];
            r.h[i * 3 + j] = sum;
        }
    return r;
}

Homography toFullSize(const Homography& h, double s) {
    const Homography scale{{s, 0, 0, 0, s, 0, 0, 0, 1}};
    const Homography unscale{{1 / s, 0, 0, 0, 1 / s, 0, 0, 0, 1}};
    // Goes down to proxy size, applies h there and comes back up. A shift of 3 proxy pixels at s =
    // 0.25 becomes 12 at full size, while rotation and scaling terms stay as they are.
    return compose(unscale, compose(h, scale));
}

PointF mapPoint(const Homography& h, PointF p) {
    const float u = float(h.h[0] * p.x + h.h[1] * p.y + h.h[2]);
    const float v = float(h.h[3] * p.x + h.h[4] * p.y + h.h[5]);
    const float w = float(h.h[6] * p.x + h.h[7] * p.y + h.h[8]);
    // Near w = 0 the point runs off to infinity; the negated test also catches a NaN.
    if (!(std::fabs(w) > 1e-9f)) return p;
    return {double(u / w), double(v / w)};
}

Image warp(const Image& image, const Homography& homography, const std::optional<Extent>& clip) {
    if (image.isEmpty()) return image;
    const Extent& e = image.extent();
    const double x0 = e.x, y0 = e.y, x1 = double(e.x) + e.width, y1 = double(e.y) + e.height;
    // The corners are matched by position, so both arrays must keep this order: top left, top
    // right, bottom left, bottom right.
    const std::array<PointF, 4> from = {PointF{x0, y0}, PointF{x1, y0}, PointF{x0, y1}, PointF{x1, y1}};
    std::array<PointF, 4> to;
    for (int i = 0; i < 4; ++i) to[i] = mapPoint(homography, from[i]);
    const auto h = Homography::fromQuads(from, to);
    if (!h) return image;
    double minX = to[0].x, maxX = minX, minY = to[0].y, maxY = minY;
    for (const PointF& p : to) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    Extent out = imaging::enclosingPixels(RectF{minX, minY, maxX - minX, maxY - minY});
    if (clip) out = intersection(out, *clip);
    // Warped wholly out of the clip, the picture becomes a blank one of the clip's size with the
    // same number of channels, so callers can still read it as a frame or a weight.
    if (out.isEmpty()) return clip && !clip->isEmpty() ? Image(*clip, image.channels()) : Image();
    Image warped = imaging::perspectiveWarp(image, *h, out, imaging::EdgeMode::transparent);
    // The extent of the result may be smaller than the clip, so callers have to place it by its
    // extent and not assume that it starts where the clip does.
    return warped.isEmpty() ? image : warped;
}

Difference difference(const Bitmap& reference, const Image& candidate) {
    const int w = reference.width, h = reference.height;
    if (w <= 0 || h <= 0) return {};
    const Bitmap cand = renderBitmap(candidate, {0, 0, w, h});
    const std::size_t pixels = std::size_t(w) * h;
    double refSum = 0, candSum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < pixels; i += 4) {
        // Pixels that are not practically opaque lie outside the warped picture or on its soft
        // edge, where premultiplied colour is too dark to compare.
        if (cand.rgba[4 * i + 3] <= 250) continue;
        refSum += reference.rgba[4 * i + 1];
        candSum += cand.rgba[4 * i + 1];
        ++n;
    }
    if (n <= 50) return {1, 0};
    // Evens out overall brightness, so only structure counts: means of 100 and 80 give a gain of
    // 1.25. A candidate that is almost black keeps the gain 1, which avoids dividing by nearly
    // nothing.
    const double gain = candSum / double(n) > 1 ? (refSum / double(n)) / (candSum / double(n)) : 1;
    double sum = 0;
    for (std::size_t i = 0; i < pixels; i += 4) {
        if (cand.rgba[4 * i + 3] <= 250) continue;
        sum += std::fabs(double(reference.rgba[4 * i + 1]) - gain * double(cand.rgba[4 * i + 1]));
    }
    return {sum / double(n) / 255.0, double(n) / double(pixels / 4)};
}

// Both directions are put to the test, so the choice rests on measured differences and not on
// which way the registration reports its result.
std::optional<Homography> registerFrame(const Bitmap& target, const Bitmap& reference) {
    const auto found = homographicRegistration(greenPlane(target), greenPlane(reference));
    if (!found) return std::nullopt;
    const Homography forward = *found;
    const auto backward = forward.inverted();
    const Image targetImage = imageOf(target);
    const Extent grid{0, 0, reference.width, reference.height};

    std::optional<Homography> kept;
    double keptDifference = 1;
    const Difference d1 = difference(reference, warp(targetImage, forward, grid));
    // Coverage is judged apart from the difference because a warp that pushes most of the picture
    // out of view could match well on the small rest.
    if (d1.coverage > 0.6) {
        kept = forward;
        keptDifference = d1.difference;
    }
    if (backward) {
        const Difference d2 = difference(reference, warp(targetImage, *backward, grid));
        // The strict comparison keeps the forward homography on a tie.
        if (d2.coverage > 0.6 && (!kept || keptDifference > d2.difference)) {
            kept = *backward;
            keptDifference = d2.difference;
        }
    }
    if (!kept) return std::nullopt;
    const double d0 = difference(reference, targetImage).difference;
    // A warp that only equals the unwarped target is turned down too. The identity says that the
    // frame is best left alone, whereas an empty result says that no usable match was found.
    if (keptDifference >= d0) return Homography{};
    return kept;
}

} // namespace lumivale::Merge
