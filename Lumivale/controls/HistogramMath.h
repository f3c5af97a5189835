#pragma once

#include <QColor>
#include <QImage>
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
    // The graph's box at device pixels: the dark ground, and each channel's area under its outline in its
    // colour at 0.75, screened over the others, with coverage at the outline's top edge; the corners cut
    // round at the radius (device pixels) and transparent outside. Drawn per pixel column: far cheaper
    // than filling three antialiased polygons. Null for a size without pixels.
    static QImage graph(const HistogramBins* bins, int width, int height, double radius);
    static QColor triangleColour(Side side, bool clipped, bool clippingOn);
    static QString help(Side side, bool clipped);
};

} // namespace lumivale
