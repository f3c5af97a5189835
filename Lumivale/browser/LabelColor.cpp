#include "browser/LabelColor.h"

#include <QPainter>

namespace lumivale {

std::optional<QColor> labelColor(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    // The desktop's dark-mode system colours.
    if (*name == u"red") return QColor(255, 69, 58);
    if (*name == u"yellow") return QColor(255, 214, 10);
    if (*name == u"green") return QColor(48, 209, 88);
    if (*name == u"blue") return QColor(10, 132, 255);
    if (*name == u"purple") return QColor(191, 90, 242);
    return std::nullopt;
}

void drawLabelDot(QPainter& painter, const QRectF& circle, const std::optional<QString>& name, qreal opacity,
                  qreal ringWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor(name).value_or(QColor(142, 142, 147)));
    painter.drawEllipse(circle);
    if (ringWidth > 0) {
        painter.setPen(QPen(Qt::white, ringWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = ringWidth / 2;
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
    painter.restore();
}

} // namespace lumivale
