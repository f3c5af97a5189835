/*
 * A fixed-size button that paints its own highlight and leaves the content to the label function.
 * setOn and the enter and leave events change the state and ask for a repaint; paintEvent reads it
 * all.
 */
#include "browser/MarkButton.h"

#include <QPainter>
#include <QPainterPath>

namespace lumivale {

MarkButton::MarkButton(int width, Label label, QWidget* parent) : QAbstractButton(parent), label_(std::move(label)) {
    setFixedSize(width, 28);
    setCursor(Qt::ArrowCursor);
    // Neither a click nor Tab moves the keyboard focus here.
    setFocusPolicy(Qt::NoFocus);
}

void MarkButton::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize MarkButton::sizeHint() const { return size(); }

void MarkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A set mark outranks hovering and stays lit when disabled; hovering does not.
    const qreal ground = on_ ? 0.18 : (hovering_ && isEnabled()) ? 0.10 : 0.0;
    if (ground > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        QColor white(Qt::white);
        white.setAlphaF(float(ground));
        painter.fillPath(shape, white);
    }
    // Set after the highlight is filled, so only the content is dimmed.
    if (!isEnabled()) painter.setOpacity(0.4);
    label_(painter, QRectF(rect()), hovering_ && isEnabled());
}

void MarkButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MarkButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace lumivale
