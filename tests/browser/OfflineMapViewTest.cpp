#include "browser/MapOutlines.h"
#include "browser/OfflineMapView.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

TEST(OfflineMapView, WebMercator) {
    const QPointF origin = MapOutlines::project(0, 0);
    EXPECT_DOUBLE_EQ(origin.x(), 0.5);
    EXPECT_NEAR(origin.y(), 0.5, 1e-12);
    EXPECT_NEAR(MapOutlines::project(0, -180).x(), 0, 1e-12);
    EXPECT_NEAR(MapOutlines::project(85.0511287798, 0).y(), 0, 1e-9);
    EXPECT_NEAR(MapOutlines::project(90, 0).y(), 0, 1e-9); // held to the projection's edge
    EXPECT_LT(MapOutlines::project(51.5, 0).y(), MapOutlines::project(48.8, 0).y()); // north is up
}

// Every point lies on screen, the margin clear around it.
void expectInsideTheMargin(const OfflineMapView::View& view, const QList<QPointF>& points, const QSizeF& size) {
    for (const QPointF& p : points) {
        const QPointF screen = (p - view.centre) * view.scale + QPointF(size.width() / 2, size.height() / 2);
        EXPECT_GE(screen.x(), OfflineMapView::framingMargin - 1e-6);
        EXPECT_LE(screen.x(), size.width() - OfflineMapView::framingMargin + 1e-6);
        EXPECT_GE(screen.y(), OfflineMapView::framingMargin - 1e-6);
        EXPECT_LE(screen.y(), size.height() - OfflineMapView::framingMargin + 1e-6);
    }
}

TEST(OfflineMapView, FramingShowsEveryPointWithAMargin) {
    const QSizeF size(720, 400);
    const QList<QPointF> points = {MapOutlines::project(48.85, 2.35), MapOutlines::project(41.9, 12.5),
                                   MapOutlines::project(52.5, 13.4)};
    expectInsideTheMargin(OfflineMapView::framing(points, size), points, size);
}

TEST(OfflineMapView, ALonePlaceShowsAbout500KmAndNoneTheWorld) {
    const QSizeF size(720, 480);
    const QPointF paris = MapOutlines::project(48.85, 2.35);
    for (const QList<QPointF>& points : {QList<QPointF>{paris}, QList<QPointF>{paris, paris, paris}}) {
        const OfflineMapView::View one = OfflineMapView::framing(points, size);
        EXPECT_EQ(one.centre, paris);
        // The width on screen covers 500 km of ground at Paris: 0.45 degrees of latitude are 50 km.
        const double across = size.width() / one.scale;
        const double fifty = MapOutlines::project(48.85 - 0.225, 2.35).y() - MapOutlines::project(48.85 + 0.225, 2.35).y();
        EXPECT_NEAR(across, 10 * fifty, 10 * fifty * 0.01);
        EXPECT_NEAR(across, OfflineMapView::worldSpan(500, paris), 1e-12);
    }
    // Near the equator the same ground is less of the Mercator world.
    EXPECT_LT(OfflineMapView::worldSpan(500, MapOutlines::project(1, 30)), OfflineMapView::worldSpan(500, paris));
    const OfflineMapView::View none = OfflineMapView::framing({}, size);
    EXPECT_EQ(none.scale, OfflineMapView::minimumScale(size));
}

// Distance on screen between two positions under a view, and whether two pins' faces overlap there.
double pixelsApart(const OfflineMapView::View& view, QPointF a, QPointF b) {
    const QPointF d = (MapOutlines::project(a.x(), a.y()) - MapOutlines::project(b.x(), b.y())) * view.scale;
    return std::hypot(d.x(), d.y());
}

TEST(OfflineMapView, PlacesApartArePartedWhereverTheZoomAllows) {
    const QSizeF size(720, 480);
    const double pinWidth = 30; // a face of one or two digits is narrower than this
    struct Case {
        const char* name;
        QList<QPointF> places;   // latitude, longitude
        QList<QPair<int, int>> apart; // pairs whose pins must not overlap
        bool closest;            // framed at the closest zoom
    };
    // A town's nine places a few hundred metres apart; two places 300 m apart; a town and a city on
    // another continent, whose own places cannot part at a zoom that shows both.
    const QList<QPointF> town = {{45.761, 4.835}, {45.762, 4.839}, {45.764, 4.833}, {45.758, 4.831},
                                 {45.760, 4.842}, {45.766, 4.836}, {45.756, 4.838}, {45.763, 4.829},
                                 {45.759, 4.845}};
    QList<QPair<int, int>> allTownPairs;
    for (int i = 0; i < town.size(); ++i)
        for (int j = i + 1; j < town.size(); ++j) allTownPairs.append({i, j});
    const Case cases[] = {
        {"nine in a town", town, allTownPairs, false},
        {"300 m apart", {{48.8566, 2.3522}, {48.8593, 2.3522}}, {{0, 1}}, true},
        {"two continents", {{48.8566, 2.3522}, {48.8593, 2.3522}, {40.7128, -74.0060}}, {{0, 2}, {1, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointF> points;
        for (const QPointF& place : c.places) points.append(MapOutlines::project(place.x(), place.y()));
        const OfflineMapView::View view = OfflineMapView::framing(points, size);
        expectInsideTheMargin(view, points, size);
        for (const auto& [a, b] : c.apart) EXPECT_GT(pixelsApart(view, c.places[a], c.places[b]), pinWidth) << a << " " << b;
        if (c.closest) {
            EXPECT_EQ(view.scale, OfflineMapView::maximumScale);
        }
    }
}

TEST(OfflineMapView, ZoomKeepsThePointUnderThePointer) {
    const QSizeF size(800, 600);
    const OfflineMapView::View view{{0.52, 0.34}, 20000};
    const QPointF pointer(610, 120);
    const QPointF half(400, 300);
    const QPointF under = view.centre + (pointer - half) / view.scale;
    for (double factor : {2.0, 0.5, 1.4142}) {
        const OfflineMapView::View zoomed = OfflineMapView::zoomedAbout(view, pointer, size, factor);
        EXPECT_NEAR(zoomed.scale, view.scale * factor, 1e-9);
        const QPointF after = zoomed.centre + (pointer - half) / zoomed.scale;
        EXPECT_NEAR(after.x(), under.x(), 1e-12);
        EXPECT_NEAR(after.y(), under.y(), 1e-12);
    }
    // Zooming out stops where the world fills the width.
    EXPECT_EQ(OfflineMapView::zoomedAbout(view, pointer, size, 1e-6).scale, OfflineMapView::minimumScale(size));
}

} // namespace
} // namespace lumivale

namespace lumivale {
namespace {

TEST(OfflineMapViewWiring, FramesItsPinsUntilTheUserMovesTheMap) {
    OfflineMapView map;
    map.resize(600, 400);
    map.setPins({{"a", 48.85, 2.35, 1, {}}, {"b", 41.9, 12.5, 2, {}}});
    const OfflineMapView::View framed = map.view();
    map.setPins({{"a", 48.85, 2.35, 1, {}}, {"b", 41.9, 12.5, 2, {}}, {"c", 59.3, 18.1, 1, {}}});
    EXPECT_NE(map.view(), framed); // a pin that arrives is framed too

    const QPointF pointer(420, 130);
    const QPointF under = map.toWorld(pointer);
    QWheelEvent wheel(pointer, map.mapToGlobal(pointer), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_NEAR(map.toWorld(pointer).x(), under.x(), 1e-9);
    EXPECT_NEAR(map.toWorld(pointer).y(), under.y(), 1e-9);

    const OfflineMapView::View moved = map.view();
    map.setPins({{"a", 48.85, 2.35, 1, {}}});
    EXPECT_EQ(map.view(), moved); // the user's view stays
}

} // namespace
} // namespace lumivale
