#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

namespace lumivale {

// The red, green and blue bins the histogram view draws, each 0...1, normally 256 a channel.
struct HistogramBins {
    QList<float> red, green, blue;
    bool operator==(const HistogramBins&) const = default;
};

// The histogram view's drawing and warnings. Pure functions, so they are tested without widgets.
struct HistogramMath {
    enum class Side { shadows, highlights };

    // Some channel's end bin on that side holds more than 3 % of the peak (Float comparison); an empty
    // channel counts as 0.
    static bool clipped(const HistogramBins* bins, Side side);
    // The outline of one channel: from the bottom-left corner through each bin (height by its square root)
    // to the bottom-right corner. Empty for fewer than two bins or a box without size.
    static QList<QPointF> outline(const QList<float>& bins, double width, double height);
    // The corner triangle's fill: the side's warning colour when clipped, else white at 0.35 (clipping view
    // on) or 0.14.
    static QColor triangleColour(Side side, bool clipped, bool clippingOn);
    static QString help(Side side, bool clipped);
};

} // namespace lumivale
