/*
 * Turns a left-button drag into the shape of a mask and paints that shape as a dashed outline, or
 * a hint while there is none. The press, the moves while pressed and the release each recompute
 * the shape from the press point to the pointer through shapeFromDrag and hand it to writeMask.
 * drawn_ holds the latest shape from the first step until endDrag; it chooses between outline and
 * hint, and pairs onDrawing(true) with onDrawing(false).
 */
#include "edit/GradientDrawOverlay.h"

#include "controls/Theme.h"
#include "edit/MaskOverlay.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumivale {

GradientDrawOverlay::GradientDrawOverlay(QWidget* parent) : PhotoOverlay(parent) { setCursor(Qt::CrossCursor); }

// Must be called here: once the base destructor runs, this override can no longer be reached. It
// may call onDrawing(false), so what that callback uses has to outlive the overlay.
GradientDrawOverlay::~GradientDrawOverlay() { endDrag(); }

Mask GradientDrawOverlay::shapeFromDrag(const Mask& current, const QPointF& S, const QPointF& C, const QRectF& F,
                                        bool shift) {
    // Points may lie up to a fifth of the photo outside it: on a photo 800 wide starting at x =
    // 100, a pointer at 1100 gives 1.25, held at 1.2.
    auto position = [](double v) { return std::clamp(v, -0.2, 1.2); };
    const double sx = position((S.x() - F.x()) / F.width());
    const double sy = position((S.y() - F.y()) / F.height());
    const QPointF d = C - S;
    const double L = std::hypot(d.x(), d.y());
    Mask m = current;
    m.x0 = sx;
    m.y0 = sy;
    if (current.kind == QLatin1String("radial")) {
        // A drag of 4 points or less counts as a click and gets a default size.
        if (L > 4) {
            double ax = std::abs(d.x()), ay = std::abs(d.y());
            if (shift) ax = ay = std::max(ax, ay);
            // Each radius is a fraction of its own side. With shift, a drag of (100, 60) on an 800
            // x 400 photo gives 0.125 and 0.25, both 100 points.
            m.x1 = std::clamp(ax / F.width(), 0.02, 1.5);
            m.y1 = std::clamp(ay / F.height(), 0.02, 1.5);
        } else {
            m.x1 = 0.2;
            // Scaled by the photo's shape so that the default is a circle in points: on 800 x 400
            // the radii are 0.2 and 0.4, both 160 points.
            m.y1 = 0.2 * F.width() / F.height();
        }
    } else if (L > 4) {
        m.x1 = position((C.x() - F.x()) / F.width());
        m.y1 = position((C.y() - F.y()) / F.height());
    } else {
        m.x1 = sx;
        // The default gradient runs straight down over 0.3 of the height, cut at the same 1.2
        // limit.
        m.y1 = std::min(1.2, sy + 0.3);
    }
    return m;
}

QString GradientDrawOverlay::hint(const QString& kind) {
    return kind == QLatin1String("radial") ? QStringLiteral("Drag on the photo to draw the oval")
                                           : QStringLiteral("Drag on the photo to draw the gradient");
}

Mask GradientDrawOverlay::currentMask() const { return readMask ? readMask() : Mask(); }

void GradientDrawOverlay::paintEvent(QPaintEvent*) {
    const QRectF F = photoRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (drawn_ && F.width() > 0 && F.height() > 0) {
        QPen pen(QColor::fromRgbF(1, 1, 1, 0.9f), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({5, 4});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        Mask outline = *drawn_;
        // shapeFromDrag treats every kind but "radial" as a line, guidePath every kind but
        // "linear" as an oval; this keeps the outline in step with the shape written.
        if (outline.kind != QLatin1String("radial")) outline.kind = QStringLiteral("linear");
        p.drawPath(MaskOverlay::guidePath(outline, F));
    }
    if (drawn_) return;
    const QFont font = Theme::calloutFont();
    p.setFont(font);
    const QString text = hint(currentMask().kind);
    const QFontMetricsF metrics(font);
    const QSizeF box(metrics.horizontalAdvance(text) + 24, metrics.height() + 12);
    const QRectF capsule((width() - box.width()) / 2, 14, box.width(), box.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
    p.drawRoundedRect(capsule, box.height() / 2, box.height() / 2);
    p.setPen(Qt::white);
    p.drawText(capsule, Qt::AlignCenter, text);
}

void GradientDrawOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !photoUsable()) {
        event->ignore();
        return;
    }
    pressed_ = true;
    start_ = event->position();
    // start_ must be set first, since the step measures from it. This zero-length step writes the
    // default shape, so a plain click places a mask too.
    step(event->position(), event->modifiers());
}

void GradientDrawOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) step(event->position(), event->modifiers());
}

void GradientDrawOverlay::step(const QPointF& position, Qt::KeyboardModifiers modifiers) {
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    // Runs before drawn_ is set and before the first write, so drawing() is still false inside
    // this callback.
    if (!drawn_ && onDrawing) onDrawing(true);
    const Mask shape = shapeFromDrag(currentMask(), start_, position, F, modifiers & Qt::ShiftModifier);
    drawn_ = shape;
    if (writeMask) writeMask(shape);
    update();
}

void GradientDrawOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QRectF F = photoRect();
    if (F.width() > 0 && F.height() > 0 && writeMask)
        writeMask(shapeFromDrag(currentMask(), start_, event->position(), F, event->modifiers() & Qt::ShiftModifier));
    endDrag();
}

void GradientDrawOverlay::endDrag() {
    // Read before the reset, so that a second call, such as a hide after the release, doesn't
    // report the end again.
    const bool wasDrawing = drawn_.has_value();
    pressed_ = false;
    drawn_.reset();
    update();
    if (wasDrawing && onDrawing) onDrawing(false);
}

} // namespace lumivale
