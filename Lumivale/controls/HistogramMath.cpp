/*
 * Turns histogram bins into a clipping test, an outline, a finished image and the colours and
 * texts of the two warning corners. The functions keep no state and take all they need as
 * arguments. The outline and the image both use the square root of a bin as its height, which
 * lifts small values: a bin of 0.25 reaches half the height.
 */
#include "controls/HistogramMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivale {

bool HistogramMath::clipped(const HistogramBins* bins, Side side) {
    if (!bins) return false;
    const auto end = [side](const QList<float>& channel) -> float {
        if (channel.isEmpty()) return 0.0f;
        return side == Side::shadows ? channel.first() : channel.last();
    };
    // The leading 0 keeps the result from going negative, and the largest channel decides: one
    // channel above the limit is enough, while exactly 0.03f does not count.
    const float largest = std::max({0.0f, end(bins->red), end(bins->green), end(bins->blue)});
    return largest > 0.03f;
}

QList<QPointF> HistogramMath::outline(const QList<float>& bins, double width, double height) {
    const qsizetype n = bins.size();
    if (n < 2 || !(width > 0) || !(height > 0)) return {};
    QList<QPointF> points;
    points.reserve(n + 2);
    points.append(QPointF(0, height));
    for (qsizetype i = 0; i < n; ++i) {
        const double v = std::sqrt(std::max(0.0f, bins[i]));
        // Dividing by n - 1 puts the first bin at x = 0 and the last at the full width; y grows
        // downwards, so a bin of 1 lies at 0.
        points.append(QPointF(double(i) / double(n - 1) * width, (1 - v) * height));
    }
    points.append(QPointF(width, height));
    return points;
}

QImage HistogramMath::graph(const HistogramBins* bins, int width, int height, double radius) {
    // The upper limit bounds the memory and the work of the loops below; callers get a null image
    // beyond it.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    const struct {
        const QList<float>* bins;
        int r, g, b;
    } channels[] = {{bins ? &bins->red : nullptr, 255, 59, 48},
                    {bins ? &bins->green : nullptr, 52, 199, 89},
                    {bins ? &bins->blue : nullptr, 0, 122, 255}};
    for (const auto& channel : channels) {
        if (!channel.bins || channel.bins->size() < 2) continue;
        const QList<float>& values = *channel.bins;
        const qsizetype n = values.size();
        const auto height01 = [&values](qsizetype i) {
            // A value that is not finite counts as 0, and the clamp to 1 keeps the area within the
            // image height.
            const float v = values[i];
            return std::isfinite(v) ? std::clamp(std::sqrt(double(std::max(0.0f, v))), 0.0, 1.0) : 0.0;
        };
        // Screen: 1 - (1 - d)(1 - s), with s the colour at 0.75 times the coverage; whole pixels from tables.
        const auto screen = [](int dst, int src, double a) { return dst + int(std::lround(src * a * (255 - dst) / 255.0)); };
        // Every fully covered pixel uses the same 0.75, so 256 results per component replace the
        // arithmetic. For example, 20 under a source of 255 becomes 20 + 255 * 0.75 * 235 / 255,
        // rounded to 196.
        std::array<uchar, 256> red, green, blue;
        for (int v = 0; v < 256; ++v) {
            red[v] = uchar(screen(v, channel.r, 0.75));
            green[v] = uchar(screen(v, channel.g, 0.75));
            blue[v] = uchar(screen(v, channel.b, 0.75));
        }
        uchar* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int x = 0; x < width; ++x) {
            // The outline at the column's centre, between the two bins around it.
            const double at = (x + 0.5) / width * double(n - 1);
            // Stops at n - 2 so that bin i + 1 exists.
            const qsizetype i = std::min(qsizetype(at), n - 2);
            const double t = at - double(i);
            const double top = (height01(i) * (1 - t) + height01(i + 1) * t) * height; // pixels from the bottom
            const int full = std::min(int(top), height);
            for (int row = 0; row < full; ++row) {
                QRgb& d = reinterpret_cast<QRgb*>(bits + (height - 1 - row) * stride)[x];
                d = qRgba(red[qRed(d)], green[qGreen(d)], blue[qBlue(d)], 255);
            }
            // The row above the full ones gets the rest: a top of 10.4 fills rows 0 to 9 and tints
            // row 10 at 0.75 * 0.4 = 0.3. A column of full height has no such row.
            if (const double cover = top - full; full < height && cover > 0) {
                QRgb& d = reinterpret_cast<QRgb*>(bits + (height - 1 - full) * stride)[x];
                const double a = 0.75 * cover;
                d = qRgba(screen(qRed(d), channel.r, a), screen(qGreen(d), channel.g, a), screen(qBlue(d), channel.b, a), 255);
            }
        }
    }
    // Round corners: each corner pixel keeps the part of it inside the circle.
    const int r = int(std::ceil(radius));
    for (int y = 0; y < std::min(r, height); ++y) {
        for (int x = 0; x < std::min(r, width); ++x) {
            const double dx = radius - (x + 0.5), dy = radius - (y + 0.5);
            // Measured from the pixel's centre, fading over one pixel at the circle's edge. With
            // radius 4, pixel (0, 0) is 4.95 from the circle's centre and keeps nothing, while (1,
            // 0) is 4.30 away and keeps about 0.2.
            const double keep = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
            if (keep >= 1) continue;
            for (const auto& [cx, cy] : {std::pair{x, y}, std::pair{width - 1 - x, y}, std::pair{x, height - 1 - y},
                                        std::pair{width - 1 - x, height - 1 - y}}) {
                QRgb& d = reinterpret_cast<QRgb*>(image.scanLine(cy))[cx];
                const auto scale = [keep](int v) { return int(std::lround(v * keep)); };
                // The format is premultiplied, so the colours must shrink along with alpha.
                d = qRgba(scale(qRed(d)), scale(qGreen(d)), scale(qBlue(d)), scale(qAlpha(d)));
            }
        }
    }
    return image;
}

QColor HistogramMath::triangleColour(Side side, bool clipped, bool clippingOn) {
    // The warning colour wins whether or not the clipping view is on.
    if (clipped)
        return side == Side::shadows ? QColor::fromRgbF(0.25f, 0.5f, 1.0f) : QColor::fromRgbF(1.0f, 0.25f, 0.2f);
    return QColor::fromRgbF(1, 1, 1, clippingOn ? 0.35f : 0.14f);
}

QString HistogramMath::help(Side side, bool clipped) {
    if (side == Side::shadows)
        return clipped ? QStringLiteral("Some of the photo is pure black. Click to show where (J).")
                       : QStringLiteral("Nothing is pure black. Click to show clipping on the photo (J).");
    return clipped ? QStringLiteral("Some of the photo is blown out. Click to show where (J).")
                   : QStringLiteral("Nothing is blown out. Click to show clipping on the photo (J).");
}

} // namespace lumivale
