#pragma once

#include <QString>
#include <optional>

class QPainter;
class QRectF;

namespace lumivale {

// A colour label's dot, as the marks bar and the filter bar draw it: a filled circle in the label's colour
// (grey for an unknown name) at the opacity, with a white ring of ringWidth inside its edge (none at 0).
void drawLabelDot(QPainter& painter, const QRectF& circle, const std::optional<QString>& name, qreal opacity,
                  qreal ringWidth);

} // namespace lumivale
