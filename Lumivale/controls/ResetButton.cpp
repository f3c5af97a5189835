/*
 * Keeps the button's look, tooltip and clickability in step with one flag. setChanged moves the
 * button between its two states and requests a repaint. paintEvent then combines that flag with
 * the hover flag kept by the enter and leave handlers.
 */
#include "controls/ResetButton.h"

#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QPainter>

namespace lumivale {

ResetButton::ResetButton(const QString& title, QWidget* parent) : QAbstractButton(parent), title_(title) {
    setFixedSize(22, 22);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(accessibleLabel(title));
    // Run here because a QAbstractButton starts out enabled and without a tooltip.
    setChanged(false);
}

QString ResetButton::help(const QString& title, bool changed) {
    return changed ? QStringLiteral("Reset ") + title : title + QStringLiteral(" is at its default");
}

QString ResetButton::accessibleLabel(const QString& title) { return QStringLiteral("Reset ") + title; }

void ResetButton::setChanged(bool changed) {
    changed_ = changed;
    setEnabled(changed);
    setToolTip(help(title_, changed));
    update();
}

void ResetButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 22, 22);
    if (changed_) {
        QColor circle = hovering_ ? Theme::accent() : QColor::fromRgbF(1, 1, 1, 0.13f);
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(frame);
    }
    // The default state is tested first, so hovering does not brighten a button that has nothing
    // to reset.
    const float opacity = !changed_ ? 0.14f : hovering_ ? 1.0f : 0.8f;
    Icons::draw(p, QStringLiteral("arrow.counterclockwise"), QColor::fromRgbF(1, 1, 1, opacity),
                QRectF(5.5, 5.5, 11, 11));
}

void ResetButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ResetButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace lumivale
