/*
 * Shows the histogram image with a clickable warning triangle in each upper corner. The setters
 * store bins, clipping state and toggle callback and ask for a repaint; painting, clicks and
 * tooltips then read that state, with HistogramMath supplying the picture, colours and texts. The
 * triangles exist only while a toggle is set.
 */
#include "controls/HistogramView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace lumivale {

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(graphHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Histogram"));
}

void HistogramView::setOnToggleClipping(std::function<void()> toggle) {
    toggle_ = std::move(toggle);
    // Setting or clearing the callback makes the triangles appear or vanish.
    update();
}

void HistogramView::setHistogram(const std::optional<HistogramBins>& bins) {
    if (bins_ == bins) return;
    bins_ = bins;
    update();
}

void HistogramView::setClipping(bool on) {
    if (clipping_ == on) return;
    clipping_ = on;
    update();
}

QRectF HistogramView::buttonRect(HistogramMath::Side side) const {
    return side == HistogramMath::Side::shadows ? QRectF(0, 0, 19, 19) : QRectF(width() - 19, 0, 19, 19);
}

QString HistogramView::help(HistogramMath::Side side) const {
    return HistogramMath::help(side, HistogramMath::clipped(bins_ ? &*bins_ : nullptr, side));
}

std::optional<HistogramMath::Side> HistogramView::buttonAt(const QPointF& p) const {
    // Without a callback no corner counts as a button, so clicks pass on and no tooltip is shown.
    // A result therefore also means that toggle_ can be called.
    if (!toggle_) return std::nullopt;
    for (const auto side : {HistogramMath::Side::shadows, HistogramMath::Side::highlights})
        if (buttonRect(side).contains(p)) return side;
    return std::nullopt;
}

void HistogramView::paintEvent(QPaintEvent*) {
    const double w = width(), h = height();
    if (!(w > 0) || !(h > 0)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    // Made in device pixels, rounded up so that no edge is left bare: 101 points at a ratio of 1.5
    // need 152 pixels. The radius is scaled as well, to match the border drawn below in points.
    QImage graph = HistogramMath::graph(bins_ ? &*bins_ : nullptr, int(std::ceil(w * ratio)), int(std::ceil(h * ratio)),
                                        4 * ratio);
    // Makes the painter draw the image at its size in points rather than enlarged by the ratio.
    graph.setDevicePixelRatio(ratio);
    p.drawImage(QPointF(0, 0), graph);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3.5, 3.5);
    if (!toggle_) return;
    p.setPen(Qt::NoPen);
    for (const auto side : {HistogramMath::Side::shadows, HistogramMath::Side::highlights}) {
        const bool found = HistogramMath::clipped(bins_ ? &*bins_ : nullptr, side);
        p.setBrush(HistogramMath::triangleColour(side, found, clipping_));
        // The triangle is 11 points wide inside a clickable area of 19, so it is easier to hit
        // than it looks.
        const QRectF r = buttonRect(side).adjusted(4, 4, -4, -4);
        // A right triangle filling the button's corner.
        const bool left = side == HistogramMath::Side::shadows;
        // The right angle comes first, at the outer top corner; the other two corners run inwards
        // and down.
        const QPointF corners[3] = {left ? r.topLeft() : r.topRight(), left ? r.topRight() : r.topLeft(),
                                    left ? r.bottomLeft() : r.bottomRight()};
        p.drawPolygon(corners, 3);
    }
}

void HistogramView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && buttonAt(event->position())) {
        // The click leaves clipping_ as it is; the triangles change once the owner calls
        // setClipping.
        toggle_();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool HistogramView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto side = buttonAt(help->pos())) {
            // The text is made when the tooltip opens, so it matches the current bins.
            QToolTip::showText(help->globalPos(), this->help(*side), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace lumivale
