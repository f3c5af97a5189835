#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

namespace lumivale {

struct MapOutlines;

// A world map drawn from the built-in coastlines and borders, without tiles or network: Web Mercator,
// north up, dragged to pan and zoomed with the wheel about the pointer. It shows count pins and reports
// a click on one. Until the user moves the map, it keeps every pin in view.
class OfflineMapView : public QWidget {
    Q_OBJECT
public:
    struct Pin {
        QString id;
        double latitude = 0;
        double longitude = 0;
        qsizetype count = 0;
        QString help;
    };

    // What is on screen: the world point at the widget's centre and the pixels per world unit.
    struct View {
        QPointF centre{0.5, 0.5};
        double scale = 256;
        bool operator==(const View&) const = default;
    };

    // How much ground a lone place is framed with, across the widget (so the coast or borders around it
    // show), and the margin kept clear around several pins, in pixels.
    static constexpr double loneSpanKm = 500;
    static constexpr double framingMargin = 48;
    static constexpr double maximumScale = 1 << 24;

    explicit OfflineMapView(QWidget* parent = nullptr);

    // The pins, drawn in order (later ones on top).
    void setPins(const QList<Pin>& pins);
    const QList<Pin>& pins() const { return pins_; }
    const View& view() const { return view_; }
    void setView(const View& view);

    // The view of a widget of this size that shows every point (world units) with the margin around
    // them, as close as the zoom allows, so pins part wherever they can; one point (or several at the
    // same spot) with loneSpanKm of ground across; the whole world when there are none.
    static View framing(const QList<QPointF>& points, const QSizeF& size);
    // World units that make so many kilometres of ground at a world point's latitude.
    static double worldSpan(double kilometres, const QPointF& at);
    // The view zoomed by factor with the world point under pointer (widget pixels) kept in place.
    static View zoomedAbout(const View& view, const QPointF& pointer, const QSizeF& size, double factor);
    // The least scale for a size: the world's width fills the widget's.
    static double minimumScale(const QSizeF& size);

    QPointF toScreen(const QPointF& world) const;
    QPointF toWorld(const QPointF& screen) const;
    // The face of a pin on screen.
    QRectF pinRect(const Pin& pin) const;
    // The topmost pin under a point, or none.
    std::optional<qsizetype> pinAt(const QPointF& point) const;

Q_SIGNALS:
    void pinClicked(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    View held(View view) const;
    void frame();
    void drawOutlines(QPainter& painter) const;
    void drawPin(QPainter& painter, const Pin& pin) const;

    const MapOutlines& outlines_;
    QList<Pin> pins_;
    View view_;
    bool userMoved_ = false;
    std::optional<QPointF> pressAt_;
    QPointF lastDrag_;
    bool dragging_ = false;
};

} // namespace lumivale
