#include "edit/ColorPickOverlay.h"

#include "controls/Icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumivale {

ColorPickOverlay::ColorPickOverlay(QWidget* parent) : PhotoOverlay(parent) {}

std::optional<QPointF> ColorPickOverlay::pick(const QPointF& P, const QRectF& F) {
    if (!(F.width() > 0 && F.height() > 0)) return std::nullopt;
    if (!(P.x() >= F.left() && P.x() < F.right() && P.y() >= F.top() && P.y() < F.bottom())) return std::nullopt;
    return QPointF((P.x() - F.x()) / F.width(), (P.y() - F.y()) / F.height());
}

void ColorPickOverlay::paintEvent(QPaintEvent*) {
    if (!cursor_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(cursor_->x() + 9 - 9, cursor_->y() - 9 - 9, 18, 18);
    // A soft dark ring stands in for the mark's shadow, so it reads on light and dark photos alike.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    p.drawEllipse(mark.adjusted(-1, -1, 1, 1));
    Icons::draw(p, QStringLiteral("eyedropper"), Qt::white, mark);
}

void ColorPickOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (const auto point = pick(event->position(), photoRect()); point && onPick) onPick(point->x(), point->y());
}

void ColorPickOverlay::mouseMoveEvent(QMouseEvent* event) {
    cursor_ = event->position();
    update();
}

void ColorPickOverlay::leaveEvent(QEvent* event) {
    cursor_.reset();
    update();
    PhotoOverlay::leaveEvent(event);
}

} // namespace lumivale
