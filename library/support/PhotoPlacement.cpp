#include "support/PhotoPlacement.h"

#include <algorithm>
#include <cmath>

namespace lumivale::PhotoPlacement {

QRectF fitRect(double aspect, const QSizeF& area, double padding) {
    // A side or aspect that is no number would spread NaN into every overlay's maths.
    const double a = std::isfinite(aspect) ? std::max(0.0, aspect) : 1.0;
    const double p = std::isfinite(padding) ? padding : 0.0;
    const double W = std::isfinite(area.width()) ? area.width() : 0.0;
    const double H = std::isfinite(area.height()) ? area.height() : 0.0;
    const double aw = std::max(1.0, W - 2 * p);
    const double ah = std::max(1.0, H - 2 * p);
    const double h0 = aw / std::max(a, 0.0001);
    double width = aw;
    double height = h0;
    if (h0 > ah) {
        width = a * ah;
        height = ah;
    }
    return QRectF((W - width) / 2, (H - height) / 2, width, height);
}

} // namespace lumivale::PhotoPlacement
