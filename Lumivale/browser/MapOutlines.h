#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace lumivale {

// The world's coastlines and country borders the offline map draws, as lines in Web Mercator world
// units (0..1 across and down, x from 180° west, y from the north). Coarse: a few kilometres at best.
struct MapOutlines {
    struct Line {
        bool border = false;
        std::vector<QPointF> points;
        QRectF bounds;
    };
    std::vector<Line> lines;

    // The outline in the form the build writes (see tools/make-map-data.cpp); what does not read whole
    // gives the lines read before it, so a damaged file draws less, never fails.
    static MapOutlines read(const QByteArray& data);
    // The outline built into the program, read once; empty when it is missing.
    static const MapOutlines& world();

    // Web Mercator of a position in degrees; latitudes beyond the projection's ±85.05° are held to it.
    static QPointF project(double latitude, double longitude);
};

} // namespace lumivale
