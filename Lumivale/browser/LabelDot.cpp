/*
 * Paints a label's dot in two passes, fill then ring, inside a save and restore that keep the
 * caller's painter unchanged; the opacity multiplies the painter's own.
 */
#include "browser/LabelDot.h"

#include "browser/LabelColor.h"
#include "controls/Theme.h"

#include <QPainter>

namespace lumivale {

void drawLabelDot(QPainter& painter, const QRectF& circle, const std::optional<QString>& name, qreal opacity,
                  qreal ringWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor(name).value_or(Theme::gray()));
    painter.drawEllipse(circle);
    if (ringWidth > 0) {
        painter.setPen(QPen(Qt::white, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path: a ring 2 wide, inset by 1, reaches exactly to the
        // circle's edge.
        const qreal inset = ringWidth / 2;
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
    painter.restore();
}

} // namespace lumivale
