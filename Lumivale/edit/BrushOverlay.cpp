#include "edit/BrushOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumivale {

BrushOverlay::BrushOverlay(QWidget* parent) : PhotoOverlay(parent) {
    frame_.setSingleShot(true);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, &BrushOverlay::flush);
}

BrushOverlay::~BrushOverlay() { endDrag(); }

void BrushOverlay::setBrush(double size, bool erase, double flow) {
    size_ = size;
    erase_ = erase;
    flow_ = flow;
    update();
}

double BrushOverlay::cursorRadius(double size, const QRectF& F, double aspect) {
    const double r = size * longSide(F, aspect);
    return std::isfinite(r) ? std::max(2.0, r) : 2.0;
}

Mask BrushOverlay::beginStroke(const Mask& mask, const QPointF& p, double size, bool erase, double flow) {
    Mask m = mask;
    BrushStroke stroke;
    stroke.points = {p.x(), p.y()};
    stroke.size = size;
    stroke.erase = erase;
    stroke.flow = flow;
    m.strokes.push_back(std::move(stroke));
    return m;
}

bool BrushOverlay::extendStroke(Mask& mask, const QPointF& p, const QRectF& F) {
    if (mask.strokes.empty()) return false;
    std::vector<double>& points = mask.strokes.back().points;
    // A list read from a file may have an odd length: its last whole pair counts.
    const size_t pairs = points.size() / 2;
    if (pairs == 0) return false;
    const double qx = points[2 * pairs - 2], qy = points[2 * pairs - 1];
    const double D = std::hypot((p.x() - qx) * F.width(), (p.y() - qy) * F.height());
    if (!(D >= 2)) return false;
    points.resize(2 * pairs);
    points.push_back(p.x());
    points.push_back(p.y());
    return true;
}

QPointF BrushOverlay::toPhoto(const QPointF& P, const QRectF& F) const {
    return QPointF((P.x() - F.x()) / F.width(), (P.y() - F.y()) / F.height());
}

void BrushOverlay::paintEvent(QPaintEvent*) {
    if (!cursor_) return;
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    const double r = cursorRadius(size_, F, aspect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(erase_ ? QColor(Qt::red) : QColor(Qt::white), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(*cursor_, r, r);
}

void BrushOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !photoUsable() || !readMask) {
        event->ignore();
        return;
    }
    cursor_ = event->position();
    if (onBegin) onBegin();
    const bool erase = erase_ || (event->modifiers() & Qt::AltModifier);
    stroke_ = beginStroke(readMask(), toPhoto(event->position(), photoRect()), size_, erase, flow_);
    // The first point shows at once; the rest follow a frame at a time.
    if (writeMask) writeMask(*stroke_);
    dirty_ = false;
    update();
}

void BrushOverlay::mouseMoveEvent(QMouseEvent* event) {
    const QRectF F = photoRect();
    // Only the cursor's old and new places repaint: the photo under them is not redrawn whole per move.
    auto ring = [&](const std::optional<QPointF>& at) {
        if (!at) return QRect();
        const double r = cursorRadius(size_, F, aspect()) + 3;
        return QRectF(at->x() - r, at->y() - r, 2 * r, 2 * r).toAlignedRect();
    };
    const QRect before = ring(cursor_);
    cursor_ = event->position();
    update(before.united(ring(cursor_)));
    if (!stroke_) return;
    if (!(F.width() > 0 && F.height() > 0)) return;
    if (extendStroke(*stroke_, toPhoto(event->position(), F), F)) {
        dirty_ = true;
        if (!frame_.isActive()) frame_.start();
    }
}

void BrushOverlay::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void BrushOverlay::leaveEvent(QEvent* event) {
    if (!stroke_) {
        cursor_.reset();
        update();
    }
    PhotoOverlay::leaveEvent(event);
}

void BrushOverlay::flush() {
    if (!stroke_ || !dirty_) return;
    dirty_ = false;
    if (writeMask) writeMask(*stroke_);
}

void BrushOverlay::endDrag() {
    frame_.stop();
    flush();
    stroke_.reset();
}

} // namespace lumivale
