#include "browser/MapOutlines.h"
#include "browser/OfflineMapView.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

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

TEST(OfflineMapView, FramingShowsEveryPointWithAMargin) {
    const QSizeF size(720, 400);
    const QList<QPointF> points = {MapOutlines::project(48.85, 2.35), MapOutlines::project(41.9, 12.5),
                                   MapOutlines::project(52.5, 13.4)};
    const OfflineMapView::View view = OfflineMapView::framing(points, size);
    for (const QPointF& p : points) {
        const QPointF screen = (p - view.centre) * view.scale + QPointF(size.width() / 2, size.height() / 2);
        EXPECT_GE(screen.x(), OfflineMapView::framingMargin - 1e-6);
        EXPECT_LE(screen.x(), size.width() - OfflineMapView::framingMargin + 1e-6);
        EXPECT_GE(screen.y(), OfflineMapView::framingMargin - 1e-6);
        EXPECT_LE(screen.y(), size.height() - OfflineMapView::framingMargin + 1e-6);
    }
}

TEST(OfflineMapView, OnePinGetsTheMinimumSpanAndNoneTheWorld) {
    const QSizeF size(720, 400);
    const QPointF paris = MapOutlines::project(48.85, 2.35);
    const OfflineMapView::View one = OfflineMapView::framing({paris}, size);
    EXPECT_EQ(one.centre, paris);
    EXPECT_NEAR(one.scale, (size.height() - 2 * OfflineMapView::framingMargin) / OfflineMapView::minimumSpan, 1e-6);
    const OfflineMapView::View none = OfflineMapView::framing({}, size);
    EXPECT_EQ(none.scale, OfflineMapView::minimumScale(size));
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
