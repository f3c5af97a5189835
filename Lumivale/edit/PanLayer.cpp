/*
 * Reports left-button drags as the whole translation since the press, and double clicks, through
 * callbacks. Release, hide and destruction all finish through end.
 */
#include "edit/PanLayer.h"

#include <QMouseEvent>
#include <cmath>

namespace lumivale {

PanLayer::PanLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

PanLayer::~PanLayer() { end(); }

void PanLayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = event->position();
}

void PanLayer::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QPointF t = event->position() - pressPoint_;
    // Holds back only the start: (1, 1) is too short, but once dragging, returning close to the
    // press is still reported.
    if (!dragging_ && std::hypot(t.x(), t.y()) < 2) return;
    dragging_ = true;
    if (onDrag) onDrag(QSizeF(t.x(), t.y()));
}

void PanLayer::mouseReleaseEvent(QMouseEvent*) { end(); }

void PanLayer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
}

void PanLayer::hideEvent(QHideEvent* event) {
    end();
    QWidget::hideEvent(event);
}

void PanLayer::end() {
    // Kept before the flags are cleared, so a plain click or a second call doesn't run onDragEnd.
    const bool wasDragging = dragging_;
    pressed_ = dragging_ = false;
    if (wasDragging && onDragEnd) onDragEnd();
}

} // namespace lumivale
