#include "controls/HistogramMath.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

bool HistogramMath::clipped(const HistogramBins* bins, Side side) {
    if (!bins) return false;
    const auto end = [side](const QList<float>& channel) -> float {
        if (channel.isEmpty()) return 0.0f;
        return side == Side::shadows ? channel.first() : channel.last();
    };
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
        points.append(QPointF(double(i) / double(n - 1) * width, (1 - v) * height));
    }
    points.append(QPointF(width, height));
    return points;
}

QColor HistogramMath::triangleColour(Side side, bool clipped, bool clippingOn) {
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
