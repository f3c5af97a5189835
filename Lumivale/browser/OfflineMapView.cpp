/*
 * Derives everything on screen from one view, a world point at the widget's centre plus a scale in
 * pixels: painting and hit-testing both place pins through toScreen. While userMoved_ is false,
 * new pins and resizes compute the view afresh with framing; once a drag or a wheel turn sets it,
 * a resize only clamps the user's view again through held. A left press, its moves and its release
 * form one gesture, which ends either as a pan or as a click on a pin.
 */
#include "browser/OfflineMapView.h"

#include "browser/MapOutlines.h"
#include "controls/Theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumivale {

namespace {

// Pixels of |dx| + |dy| from the press before a move counts as a drag: a wobble of 2 by 1 sums to
// 3 and is still a click.
constexpr double dragThreshold = 4;

QColor sea() { return QColor(24, 33, 43); }
QColor coast() { return QColor(150, 168, 182); }
QColor border() { return QColor(110, 122, 134); }

// pinRect measures the count with this font and drawPin writes it with the same one, so the face
// fits its number.
QFont pinFont() {
    QFont font = Theme::captionFont();
    font.setBold(true);
    return font;
}

} // namespace

OfflineMapView::OfflineMapView(QWidget* parent) : QWidget(parent), outlines_(MapOutlines::world()) {
    // Qt does not clear the background for an opaque widget, so paintEvent has to fill every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(200, 150);
    setCursor(Qt::OpenHandCursor);
}

// The world is one unit wide, so a scale equal to the width shows it exactly once. The floor of 1
// keeps the scale above zero for an empty widget, as toWorld divides by it.
double OfflineMapView::minimumScale(const QSizeF& size) { return std::max(1.0, size.width()); }

OfflineMapView::View OfflineMapView::framing(const QList<QPointF>& points, const QSizeF& size) {
    View view;
    view.scale = minimumScale(size);
    if (points.isEmpty()) return view;
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    view.centre = QPointF((left + right) / 2, (top + bottom) / 2);
    const double spanX = right - left, spanY = bottom - top;
    double scale = 0;
    if (spanX <= 0 && spanY <= 0) {
        // On the equator 500 km is about 0.01248 world units, so a widget 1000 pixels wide gets a
        // scale of about 80,150.
        scale = std::max(1.0, size.width()) / worldSpan(loneSpanKm, view.centre);
    } else {
        // Places apart are framed as tightly as they go: a minimum span would stack a town's pins.
        const double roomX = std::max(1.0, size.width() - 2 * framingMargin);
        const double roomY = std::max(1.0, size.height() - 2 * framingMargin);
        // The tighter axis decides. In 1000 by 600 pixels, spans of 0.1 and 0.05 give 904 / 0.1 =
        // 9040 and 504 / 0.05 = 10080, so 9040 is used. An axis without span offers maximumScale,
        // which avoids a division by zero and leaves the choice to the other.
        scale = std::min(spanX > 0 ? roomX / spanX : maximumScale, spanY > 0 ? roomY / spanY : maximumScale);
    }
    // The lower bound can override the margin: points a whole world apart in a 1000 pixel widget
    // ask for 904 and get 1000.
    view.scale = std::clamp(scale, minimumScale(size), maximumScale);
    return view;
}

double OfflineMapView::worldSpan(double kilometres, const QPointF& at) {
    // The world's width is the equator; Mercator stretches distances by 1 / cos(latitude) = cosh(y').
    constexpr double equatorKm = 40075.017;
    // World y is 0.5 on the equator, where the factor is 1. At 60 degrees it is 2, so the same
    // ground takes twice the world units.
    return kilometres / equatorKm * std::cosh(std::numbers::pi * (1 - 2 * at.y()));
}

OfflineMapView::View OfflineMapView::zoomedAbout(const View& view, const QPointF& pointer, const QSizeF& size,
                                                 double factor) {
    const QPointF half(size.width() / 2, size.height() / 2);
    const QPointF under = view.centre + (pointer - half) / view.scale;
    View zoomed;
    // Clamped before the centre is worked out, so at a zoom limit the scale and the centre both
    // stay put. Example: scale 1000, centre x 0.5 and a pointer 250 pixels right of the middle are
    // over 0.75; doubling the scale gives a centre of 0.75 - 250 / 2000 = 0.625.
    zoomed.scale = std::clamp(view.scale * factor, minimumScale(size), maximumScale);
    zoomed.centre = under - (pointer - half) / zoomed.scale;
    return zoomed;
}

// Only the centre is kept inside the world, so at an edge part of the widget can show the area
// beyond it.
OfflineMapView::View OfflineMapView::held(View view) const {
    view.scale = std::clamp(view.scale, minimumScale(QSizeF(size())), maximumScale);
    view.centre.setX(std::clamp(view.centre.x(), 0.0, 1.0));
    view.centre.setY(std::clamp(view.centre.y(), 0.0, 1.0));
    return view;
}

void OfflineMapView::setView(const View& view) {
    view_ = held(view);
    update();
}

void OfflineMapView::setPins(const QList<Pin>& pins) {
    pins_ = pins;
    if (!userMoved_) frame();
    update();
}

// Does not ask for a repaint: setPins does so itself, and a resize brings its own.
void OfflineMapView::frame() {
    QList<QPointF> points;
    for (const Pin& pin : std::as_const(pins_)) points.append(MapOutlines::project(pin.latitude, pin.longitude));
    view_ = held(framing(points, QSizeF(size())));
}

QPointF OfflineMapView::toScreen(const QPointF& world) const {
    return (world - view_.centre) * view_.scale + QPointF(width() / 2.0, height() / 2.0);
}

QPointF OfflineMapView::toWorld(const QPointF& screen) const {
    return view_.centre + (screen - QPointF(width() / 2.0, height() / 2.0)) / view_.scale;
}

QRectF OfflineMapView::pinRect(const Pin& pin) const {
    const QFontMetricsF metrics(pinFont());
    // The face is sized in pixels from the text alone, so pins keep their size at every zoom.
    const QSizeF face(metrics.horizontalAdvance(QString::number(pin.count)) + 14, metrics.height() + 8);
    const QPointF at = toScreen(MapOutlines::project(pin.latitude, pin.longitude));
    return QRectF(at.x() - face.width() / 2, at.y() - face.height() / 2, face.width(), face.height());
}

std::optional<qsizetype> OfflineMapView::pinAt(const QPointF& point) const {
    // Backwards, because paintEvent draws forwards and the last pin drawn lies on top.
    for (qsizetype i = pins_.size() - 1; i >= 0; --i)
        if (pinRect(pins_[i]).contains(point)) return i;
    return std::nullopt;
}

void OfflineMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the corners that the rounded clip below leaves out.
    painter.fillRect(rect(), Theme::background());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(rect(), sea());
    drawOutlines(painter);
    for (const Pin& pin : std::as_const(pins_)) drawPin(painter, pin);
}

void OfflineMapView::drawOutlines(QPainter& painter) const {
    const QRectF shown(toWorld(QPointF(0, 0)), toWorld(QPointF(width(), height())));
    const QRectF area = QRectF(rect()).adjusted(-2, -2, 2, 2);
    // One pixel in world units. It also gives a straight horizontal or vertical line's bounds some
    // area, since QRectF never intersects when its width or height is zero.
    const double slack = 1 / view_.scale;
    const QPen coastPen(coast(), 1.1);
    const QPen borderPen(border(), 0.9, Qt::DashLine);
    QPolygonF run;
    for (const MapOutlines::Line& line : outlines_.lines) {
        if (!line.bounds.adjusted(-slack, -slack, slack, slack).intersects(shown)) continue;
        painter.setPen(line.border ? borderPen : coastPen);
        // Runs of segments that miss the view are not stroked, and points less than a pixel from the last
        // one drawn are left out: stroking is what the map's paint time goes on.
        QPointF last = toScreen(line.points.front());
        run.clear();
        run.append(last);
        for (size_t i = 1; i < line.points.size(); ++i) {
            const QPointF point = toScreen(line.points[i]);
            const bool seen = QRectF(last, point).normalized().adjusted(-1, -1, 1, 1).intersects(area);
            // Follows every point, even those left out of the run, so the next visibility test
            // uses the true segment.
            last = point;
            if (!seen) {
                if (run.size() >= 2) painter.drawPolyline(run);
                run.clear();
                // The unseen segment's end starts the new run, as the next segment may come into
                // view from there.
                run.append(point);
                continue;
            }
            // Measured from the last point kept, so short steps add up: at 0.5 pixels each, the
            // third is kept at 1.5. The line's final point is exempt so that the line reaches its
            // end.
            if (i + 1 < line.points.size() && (point - run.last()).manhattanLength() < 1.2) continue;
            run.append(point);
        }
        if (run.size() >= 2) painter.drawPolyline(run);
    }
}

void OfflineMapView::drawPin(QPainter& painter, const Pin& pin) const {
    const QRectF face = pinRect(pin);
    const double radius = face.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    painter.drawRoundedRect(face, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5));
    // A pen 1.5 wide is centred on its path, so an inset of half that keeps the ring inside the
    // face.
    const QRectF inside = face.adjusted(0.75, 0.75, -0.75, -0.75);
    painter.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
    painter.setFont(pinFont());
    painter.setPen(Qt::white);
    painter.drawText(face, Qt::AlignCenter, QString::number(pin.count));
}

void OfflineMapView::resizeEvent(QResizeEvent*) {
    if (!userMoved_) frame();
    else view_ = held(view_);
}

void OfflineMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressAt_ = event->position();
    lastDrag_ = event->position();
    dragging_ = false;
}

void OfflineMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    // Tested only until the drag starts, so coming back near the press does not end it.
    if (!dragging_ && (event->position() - *pressAt_).manhattanLength() < dragThreshold) return;
    if (!dragging_) setCursor(Qt::ClosedHandCursor);
    dragging_ = true;
    userMoved_ = true;
    View moved = view_;
    // The centre moves against the pointer: 100 pixels to the right at scale 1000 take it 0.1 to
    // the left. On the first move lastDrag_ is still the press point, so the distance spent on the
    // threshold is caught up.
    moved.centre -= (event->position() - lastDrag_) / view_.scale;
    lastDrag_ = event->position();
    setView(moved);
}

void OfflineMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    // Read before the reset below clears dragging_.
    const bool click = !dragging_;
    pressAt_.reset();
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    if (!click) return;
    if (const std::optional<qsizetype> index = pinAt(event->position())) Q_EMIT pinClicked(pins_[*index].id);
}

void OfflineMapView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    userMoved_ = true;
    // A usual wheel notch is 120 units, or one step, and scales by the square root of 2, so two
    // notches double the scale.
    setView(zoomedAbout(view_, event->position(), QSizeF(size()), std::pow(2.0, steps / 2)));
    event->accept();
}

bool OfflineMapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<qsizetype> index = pinAt(QPointF(help->pos()))) {
            // With the pin's rectangle given, Qt hides the tip once the pointer leaves it.
            QToolTip::showText(help->globalPos(), pins_[*index].help, this, pinRect(pins_[*index]).toRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace lumivale
