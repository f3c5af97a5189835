/*
 * Works out where the photo lies in the overlay, for the tools that paint and hit-test on it. The
 * setters store the inputs and repaint; photoRect computes the rectangle anew at each call.
 */
#include "edit/PhotoOverlay.h"

#include "support/PhotoPlacement.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

PhotoOverlay::PhotoOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves arrive with no button held too, so a tool must check its own drag state.
    setMouseTracking(true);
}

void PhotoOverlay::setAspect(double aspect) {
    // Keeps the aspect positive, which longSide needs to divide by it.
    aspect_ = std::isfinite(aspect) && aspect > 0 ? aspect : 1.5;
    update();
}

void PhotoOverlay::setPadding(double padding) {
    padding_ = std::isfinite(padding) ? std::max(0.0, padding) : 0.0;
    update();
}

void PhotoOverlay::setFrame(const std::optional<QRectF>& frame) {
    frame_ = frame;
    update();
}

QRectF PhotoOverlay::photoRect() const { return photoRect(frame_, aspect_, QSizeF(size()), padding_); }

QRectF PhotoOverlay::photoRect(const std::optional<QRectF>& frame, double aspect, const QSizeF& size,
                               double padding) {
    if (frame) {
        const bool usable = std::isfinite(frame->x()) && std::isfinite(frame->y()) && std::isfinite(frame->width()) &&
                            std::isfinite(frame->height());
        // An unusable frame gives an empty rectangle, not the fitted one, so photoUsable turns
        // false.
        return usable ? *frame : QRectF();
    }
    return PhotoPlacement::fitRect(aspect, size, padding);
}

double PhotoOverlay::longSide(const QRectF& photo, double aspect) {
    // Aspect 1.5 leaves the width; aspect 0.5 with width 300 gives 600, the height.
    return photo.width() * std::max(1.0, 1 / aspect);
}

bool PhotoOverlay::photoUsable() const {
    const QRectF F = photoRect();
    return F.width() > 0 && F.height() > 0;
}

void PhotoOverlay::hideEvent(QHideEvent* event) {
    endDrag();
    QWidget::hideEvent(event);
}

} // namespace lumivale
