/*
 * Measures a picture's tones from a small 8-bit copy. One pass over its pixels fills a luminance
 * histogram, a second one for pixels inside faces, and the saturation sums; percentile() then
 * reads the tone values out of the histograms. The face boxes are converted to the copy's pixels
 * before that pass.
 */
#include "analysis/ToneStats.h"

#include "imageio/ColorProfile.h"
#include "imaging/Warp.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

// With 1000 pixels and fraction 0.05, 50 are wanted; if bins 0 to 9 hold 30 and bin 10 holds 25,
// the count reaches 55 there and the result is 10 / 255.
double ToneStats::percentile(const std::array<std::uint64_t, 256>& histogram, double count, double fraction) {
    const double wanted = fraction * count;
    double running = 0;
    for (int k = 0; k < 256; ++k) {
        running += double(histogram[k]);
        if (running >= wanted) return k / 255.0;
    }
    return 1;
}

std::optional<ToneStats> ToneStats::measure(const Image& input, const std::vector<RectF>& faces) {
    if (input.isEmpty()) return std::nullopt;
    const double W = input.width(), H = input.height();
    const double s = std::min(1.0, 256 / std::max(W, H));
    // At least one pixel per side: 1000 x 1 scales by 0.256, and its height would otherwise round
    // down to 0.
    const int w = std::max(1, int(std::floor(W * s))), h = std::max(1, int(std::floor(H * s)));
    // The scaling is about 0, 0 and the target extent starts there, so the image has to as well.
    Image image = imaging::moveToOrigin(input);
    if (s < 1) {
        image = imaging::affineWarp(image, AffineTransform::scale(s, s), Extent{0, 0, w, h}, imaging::EdgeMode::clamp);
        if (image.isEmpty()) return std::nullopt;
    }
    const int bytesPerPixel = image.channels() == 1 ? 1 : 3;
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * bytesPerPixel);
    ColorProfile::toSrgb8(image, 0, h, bytes.data());

    struct PixelBox {
        int x0, x1, y0, y1;
    };
    std::vector<PixelBox> boxes;
    for (const RectF& f : faces) {
        // Clamped before the conversion, since turning a double beyond int's range into int is
        // undefined. At width 256, 0.25 becomes 64.
        const auto pixel = [](double v, int size) { return std::isfinite(v) ? int(std::clamp(v * size, -1.0, size + 1.0)) : 0; };
        boxes.push_back({pixel(f.x, w), pixel(f.maxX(), w), pixel(f.y, h), pixel(f.maxY(), h)});
    }

    std::array<std::uint64_t, 256> histogram{}, faceHistogram{};
    std::uint64_t faceCount = 0, saturated = 0;
    double saturationSum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = bytes.data() + (std::size_t(y) * w + x) * bytesPerPixel;
            const int r = p[0], g = bytesPerPixel == 1 ? p[0] : p[1], b = bytesPerPixel == 1 ? p[0] : p[2];
            const int l = std::min(255, int(std::round(0.2126 * r + 0.7152 * g + 0.0722 * b)));
            ++histogram[l];
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            // The lower limit also keeps hi from being 0 in the division. A pixel of 200, 100, 100
            // adds 0.5.
            if (hi > 30 && lo < 250) {
                ++saturated;
                saturationSum += double(hi - lo) / hi;
            }
            // The far edges are exclusive, so a box without width holds no pixel. A pixel inside
            // two overlapping faces counts once.
            const bool inFace = std::any_of(boxes.begin(), boxes.end(), [&](const PixelBox& f) {
                return f.x0 <= x && x < f.x1 && f.y0 <= y && y < f.y1;
            });
            if (inFace) {
                ++faceHistogram[l];
                ++faceCount;
            }
        }

    const double n = double(w) * h;
    ToneStats t;
    t.p005 = percentile(histogram, n, 0.005);
    t.p05 = percentile(histogram, n, 0.05);
    t.p10 = percentile(histogram, n, 0.1);
    t.median = percentile(histogram, n, 0.5);
    t.p90 = percentile(histogram, n, 0.9);
    t.p95 = percentile(histogram, n, 0.95);
    t.p995 = percentile(histogram, n, 0.995);
    t.clippedHigh = double(histogram[253] + histogram[254] + histogram[255]) / n;
    t.clippedLow = double(histogram[0] + histogram[1]) / n;
    t.saturation = saturated >= 1 ? saturationSum / double(saturated) : 0;
    const std::uint64_t pixels = std::uint64_t(w) * std::uint64_t(h);
    // A copy of 256 x 160 has 40960 pixels and needs 102 in faces; up to 9999 pixels, 24 are
    // enough. Below that, face stays none.
    const std::uint64_t threshold = pixels > 9999 ? pixels / 400 : 24;
    if (faceCount >= threshold) t.face = percentile(faceHistogram, double(faceCount), 0.5);
    return t;
}

} // namespace lumivale
