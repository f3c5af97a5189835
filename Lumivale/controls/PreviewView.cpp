#include "controls/PreviewView.h"

#include <QPainter>
#include <algorithm>

namespace lumivale {

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewView::setImage(const std::optional<QImage>& image) {
    image_ = image && !image->isNull() ? image : std::nullopt;
    update();
}

void PreviewView::setPadding(double padding) {
    padding_ = std::max(0.0, padding);
    update();
}

QColor PreviewView::ground() { return QColor::fromRgbF(0.08f, 0.08f, 0.08f); }

QRectF PreviewView::fittedRect(const QSizeF& imageSize, const QRectF& area, double padding) {
    const QRectF inside = area.adjusted(padding, padding, -padding, -padding);
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || inside.width() <= 0 || inside.height() <= 0) return {};
    const double scale = std::min(inside.width() / imageSize.width(), inside.height() / imageSize.height());
    const QSizeF size(imageSize.width() * scale, imageSize.height() * scale);
    return QRectF(inside.center().x() - size.width() / 2, inside.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ground());
    if (!image_) return;
    const QRectF target = fittedRect(QSizeF(image_->size()), QRectF(rect()), padding_);
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image_);
}

} // namespace lumivale
