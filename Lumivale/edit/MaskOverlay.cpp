/*
 * Paints the guide and round handles of a mask and lets a left drag move one handle. Painting and
 * hit testing both take their positions from handles, and the order of its list is the index
 * dragHandle expects, so the two must change together. A press picks the handle; step keeps the
 * mask in start_ the first time, then writes dragHandle's result for the whole movement since the
 * press. endDrag clears both.
 */
#include "edit/MaskOverlay.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace lumivale {

namespace {

QPointF at(const QRectF& F, double x, double y) { return QPointF(F.x() + x * F.width(), F.y() + y * F.height()); }

// Any other kind, an empty one included, is handled as an oval.
bool isLinear(const Mask& mask) { return mask.kind == QLatin1String("linear"); }

QPen dashedPen(double opacity) {
    QPen pen(QColor::fromRgbF(1, 1, 1, float(opacity)), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({5, 4});
    return pen;
}

// The part of the segment a-b inside `box`, if any.
std::optional<QLineF> clipped(const QPointF& a, const QPointF& b, const QRectF& box) {
    // Liang-Barsky clipping: t0 to t1 is the stretch of the segment still inside. Each p and q
    // pair stands for one edge; a negative p means the segment enters across it and raises t0, a
    // positive p means it leaves and lowers t1.
    double t0 = 0, t1 = 1;
    const QPointF d = b - a;
    const double p[] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: dividing would fail, and the segment is either wholly beyond the
        // edge or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 > t1) return std::nullopt;
    // For a = (-50, 50), b = (150, 50) and a box from 0 to 100, t0 is 0.25 and t1 is 0.75, giving
    // x from 0 to 100.
    return QLineF(a + d * t0, a + d * t1);
}

} // namespace

MaskOverlay::MaskOverlay(QWidget* parent) : PhotoOverlay(parent) {}

MaskOverlay::~MaskOverlay() { endDrag(); }

std::vector<MaskOverlay::Handle> MaskOverlay::handles(const Mask& mask, const QRectF& F) {
    const QPointF p0 = at(F, mask.x0, mask.y0);
    if (isLinear(mask)) return {{p0, true}, {at(F, mask.x1, mask.y1), false}};
    // For an oval x1 and y1 are radii, not a point, each a fraction of its own side: 0.25 and 0.25
    // on 600 x 400 are 150 and 100 points.
    const double rx = mask.x1 * F.width(), ry = mask.y1 * F.height();
    return {{p0, true}, {QPointF(p0.x() + rx, p0.y()), false}, {QPointF(p0.x(), p0.y() + ry), false}};
}

Mask MaskOverlay::dragHandle(const Mask& start, int index, double dx, double dy) {
    auto position = [](double v) { return std::clamp(v, -0.2, 1.2); };
    auto radius = [](double v) { return std::clamp(v, 0.02, 1.5); };
    Mask m = start;
    // On a line this moves the start alone and the end stays. An oval moves as a whole, since its
    // radii are stored apart from the centre.
    if (index == 0) {
        m.x0 = position(start.x0 + dx);
        m.y0 = position(start.y0 + dy);
    } else if (isLinear(start) && index == 1) {
        m.x1 = position(start.x1 + dx);
        m.y1 = position(start.y1 + dy);
    } else if (index == 1) {
        // The right handle follows only dx and the bottom one only dy; the lower limit keeps a
        // radius from reaching zero or turning negative.
        m.x1 = radius(start.x1 + dx);
    } else if (index == 2) {
        m.y1 = radius(start.y1 + dy);
    }
    return m;
}

QPainterPath MaskOverlay::gradientPath(const QPointF& p0, const QPointF& p1, const QRectF& F) {
    const QPointF d = p1 - p0;
    // At least 1, so that two equal ends don't divide by zero.
    const double L = std::max(1.0, std::hypot(d.x(), d.y()));
    // Long enough to cross any photo; each line then stops at the photo's edges.
    const double reach = 2 * std::hypot(F.width(), F.height()) + std::hypot(p0.x() - F.center().x(), p0.y() - F.center().y()) +
                         std::hypot(p1.x() - F.center().x(), p1.y() - F.center().y());
    // The axis turned by a quarter and stretched to reach: a d of (3, 4) has length 5 and gives
    // (-0.8, 0.6) times reach. Working in points keeps the angle right on screen whatever the
    // photo's aspect.
    const QPointF n(-d.y() / L * reach, d.x() / L * reach);
    QPainterPath path;
    // A line wholly outside the photo is left out, so the path can be empty.
    for (const auto& [a, b] : {std::pair(p0, p1), std::pair(p0 - n, p0 + n), std::pair(p1 - n, p1 + n)})
        if (const auto line = clipped(a, b, F)) {
            path.moveTo(line->p1());
            path.lineTo(line->p2());
        }
    return path;
}

QPainterPath MaskOverlay::guidePath(const Mask& mask, const QRectF& F) {
    const QPointF p0 = at(F, mask.x0, mask.y0);
    if (isLinear(mask)) return gradientPath(p0, at(F, mask.x1, mask.y1), F);
    const double rx = mask.x1 * F.width(), ry = mask.y1 * F.height();
    QPainterPath path;
    path.addEllipse(QRectF(p0.x() - rx, p0.y() - ry, 2 * rx, 2 * ry));
    return path;
}

Mask MaskOverlay::currentMask() const { return readMask ? readMask() : Mask(); }

void MaskOverlay::paintEvent(QPaintEvent*) {
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    const Mask mask = currentMask();
    QPainter p(this);
    // Clipped to the overlay and not to the photo, because handles may lie outside the photo.
    p.setClipRect(rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(dashedPen(0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(guidePath(mask, F));
    for (const Handle& h : handles(mask, F)) {
        p.setPen(Qt::NoPen);
        p.setBrush(h.filled ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.4f));
        p.drawEllipse(h.position, 7.0, 7.0);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(h.position, 6.0, 6.0); // a 2-point border inside the 14-point circle
    }
}

void MaskOverlay::mousePressEvent(QMouseEvent* event) {
    const QRectF F = photoRect();
    grabbed_.reset();
    if (event->button() == Qt::LeftButton && photoUsable()) {
        const auto list = handles(currentMask(), F);
        // Backwards, so that where handles overlap the one painted last is taken. The 32-point
        // square is wider than the drawn circle, which makes it easier to hit.
        for (int i = int(list.size()) - 1; i >= 0; --i) {
            const QPointF c = list[size_t(i)].position;
            if (QRectF(c.x() - 16, c.y() - 16, 32, 32).contains(event->position())) {
                grabbed_ = i;
                break;
            }
        }
    }
    if (!grabbed_) {
        event->ignore();
        return;
    }
    pressPoint_ = event->position();
    start_.reset();
    // A step without movement: onBegin runs at the press even if the pointer never moves.
    step(event->position());
    event->accept();
}

void MaskOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (grabbed_) step(event->position());
}

void MaskOverlay::step(const QPointF& position) {
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    if (!start_) {
        // Kept for the whole drag, so clamping doesn't add up: from x0 = 1.1 a dx of 0.3 stops at
        // 1.2, and moving back to 0.05 gives 1.15.
        start_ = currentMask();
        if (onBegin) onBegin();
    }
    const QPointF t = position - pressPoint_;
    if (writeMask) writeMask(dragHandle(*start_, *grabbed_, t.x() / F.width(), t.y() / F.height()));
    update();
}

void MaskOverlay::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void MaskOverlay::endDrag() {
    grabbed_.reset();
    start_.reset();
}

} // namespace lumivale
