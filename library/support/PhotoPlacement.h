#pragma once

#include <QRectF>
#include <QSizeF>

namespace lumivale::PhotoPlacement {

// The one rule that places a photo in a view: a rectangle of `aspect` (width over height) fitted into the
// area less `padding` on every side, centred in the whole area. The available sides are at least 1; an
// aspect of 0.0001 or less counts as 0.0001 for the height, never for the width. Nothing is rounded; the
// units are the caller's (points or device pixels).
QRectF fitRect(double aspect, const QSizeF& area, double padding);

} // namespace lumivale::PhotoPlacement
