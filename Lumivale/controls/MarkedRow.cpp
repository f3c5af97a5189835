/*
 * Paints a list row's rounded background behind children laid out horizontally, with one flag
 * choosing between the accent tint and the colour given at construction.
 */
#include "controls/MarkedRow.h"

#include "controls/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace lumivale {

MarkedRow::MarkedRow(int horizontalPadding, int verticalPadding, QColor rest, QWidget* parent)
    : QWidget(parent), rest_(rest) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row_->setSpacing(6);
}

void MarkedRow::setMarked(bool marked) {
    if (marked_ == marked) return;
    marked_ = marked;
    update();
}

void MarkedRow::paintEvent(QPaintEvent*) {
    QColor fill = rest_;
    if (marked_) {
        fill = Theme::accent();
        fill.setAlphaF(0.25);
    }
    // A resting colour with zero alpha paints nothing, so an unmarked row shows whatever lies
    // beneath it.
    if (fill.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
}

} // namespace lumivale
