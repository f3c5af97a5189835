/*
 * Turns mouse presses, moves and releases into edits of a list of curve points, and paints grid,
 * curve and handles. A press and the moves after it go through dragChanged, which grabs or adds a
 * point once, keeps its index in held_ and then moves it; dragEnded removes the point if it was
 * marked and lets go. CurveEditing decides what an edit may do, and write stores the list before
 * it tells the owner. Lists that come in through setPoints are not reported back.
 */
#include "controls/CurveEditor.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumivale {

CurveEditor::CurveEditor(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Curve"));
}

void CurveEditor::setPoints(const CurveEditing::Points& points) {
    // An owner that hands back the list it just got from onChange ends here, without a second
    // repaint.
    if (points_ == points) return;
    points_ = points;
    // A shorter list can leave the held index past its end, so the drag lets go of it.
    if (held_ && *held_ >= points_.size()) held_.reset();
    update();
}

void CurveEditor::setColor(const QColor& color) {
    color_ = color;
    update();
}

QRectF CurveEditor::square() const {
    // As wide as the margins and the height allow, centred across and set at the top: a widget of
    // 268 by 200 gives side 200 and x = 5 + (258 - 200) / 2 = 34.
    const double side = std::min<double>(width() - 2 * margin, height());
    return {margin + (width() - 2 * margin - side) / 2, 0, std::max(0.0, side), std::max(0.0, side)};
}

void CurveEditor::write(const CurveEditing::Points& points) {
    points_ = points;
    update();
    if (onChange) onChange(points);
}

void CurveEditor::dragChanged(const QPointF& start, const QPointF& pointer) {
    const QSizeF size = square().size();
    if (!(size.width() > 0) || !(size.height() > 0) || !spline) return;
    if (!held_) {
        const auto found = CurveEditing::grabOrAdd(points_, start, size, spline);
        if (!found.index) return;
        // One checkpoint per drag, taken before the first change and only when there is something to move.
        if (onBegin) onBegin();
        held_ = found.index;
        if (found.added) write(*found.added);
    }
    const int i = *held_;
    if (i < 0 || i >= points_.size()) return;
    // Worked out anew on each move, so bringing the pointer back cancels the removal.
    removeOnEnd_ = CurveEditing::beyondRemoval(pointer, size) && CurveEditing::removable(points_, i);
    CurveEditing::Points moved = points_;
    moved[i] = CurveEditing::dragged(points_, i, pointer, size);
    write(moved);
}

void CurveEditor::dragEnded() {
    // Also when called without a release: the press is over, and later moves hold no point.
    pressed_ = false;
    // Must come before the resets below, since it reads both the held index and the mark.
    if (const auto left = CurveEditing::afterDrag(points_, held_, removeOnEnd_)) write(*left);
    held_.reset();
    removeOnEnd_ = false;
    update();
}

void CurveEditor::paintEvent(QPaintEvent*) {
    const QRectF box = square();
    if (!(box.width() > 0)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    const double w = box.width(), h = box.height();
    // A rectangular clip and a rounded ground: an antialiased clip path would make every stroke many times
    // dearer.
    p.setClipRect(QRectF(0, 0, w, h));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    p.drawRoundedRect(QRectF(0, 0, w, h), 4, 4);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 0.5));
    for (int i = 1; i <= 3; ++i) {
        p.drawLine(QPointF(w * i / 4, 0), QPointF(w * i / 4, h));
        p.drawLine(QPointF(0, h * i / 4), QPointF(w, h * i / 4));
    }
    p.drawLine(QPointF(0, h), QPointF(w, 0));
    if (spline) {
        const QList<QPointF> line = CurveEditing::samples(points_, box.size(), spline);
        p.setPen(QPen(color_, 1.5));
        p.drawPolyline(line.data(), int(line.size()));
    }
    for (int i = 0; i < points_.size(); ++i) {
        const QPointF at = CurveEditing::position(points_[i], box.size());
        p.setPen(QPen(color_, 1.5));
        p.setBrush(held_ == i ? color_ : QColor::fromRgbF(0.15f, 0.15f, 0.15f));
        p.drawEllipse(at, 4.25, 4.25);
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3.5, 3.5);
}

void CurveEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    start_ = event->position() - square().topLeft();
    // The press counts as a drag of no length, so a plain click can already add a point.
    dragChanged(start_, start_);
}

void CurveEditor::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    dragChanged(start_, event->position() - square().topLeft());
}

void CurveEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseReleaseEvent(event);
    dragEnded();
}

void CurveEditor::hideEvent(QHideEvent* event) {
    // Hiding drops the drag without removing a marked point; moves already written stay.
    pressed_ = false;
    held_.reset();
    removeOnEnd_ = false;
    QWidget::hideEvent(event);
}

} // namespace lumivale
