#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QPainter;
class QRectF;

namespace lumivale {

// A colour label's display colour: "red", "yellow", "green", "blue" and "purple" exactly; none for any
// other name or no name.
std::optional<QColor> labelColor(const std::optional<QString>& name);

// The label's dot: a filled circle in the label's colour (grey for an unknown name) at the opacity, with a
// white ring of ringWidth drawn inside its edge (none at 0).
void drawLabelDot(QPainter& painter, const QRectF& circle, const std::optional<QString>& name, qreal opacity,
                  qreal ringWidth);

} // namespace lumivale
