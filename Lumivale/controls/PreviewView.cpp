/*
 * Paints a photo, or one part of a larger whole, either fitted to the widget or at a fixed pixel
 * scale with a pan. The setters replace unusable numbers and ask for a repaint; paintEvent then
 * gets the whole's rectangle from placement, finds the part within it and, where the size allows,
 * copies from a scaled picture it keeps. Wheel and pinch input changes nothing in the view itself:
 * it only reaches onMagnify and onScroll.
 */
#include "controls/PreviewView.h"

#include "controls/Theme.h"
#include "support/PhotoPlacement.h"

#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Halves away from zero, as the placement rule asks.
double roundPixel(double v) { return std::round(v); }

} // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background for this widget, so paintEvent has to cover the whole
    // exposed area itself, even without an image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

void PreviewView::setImage(const std::optional<QImage>& image) { setImagePart(image, QSize(), QPoint()); }

void PreviewView::setImagePart(const std::optional<QImage>& image, const QSize& whole, const QPoint& offset) {
    // A null image counts as none, so painting never divides by an empty size.
    image_ = image && !image->isNull() ? image : std::nullopt;
    if (!image_) scaled_ = QImage(); // else kept: the next frame may be drawn into it
    whole_ = whole;
    offset_ = offset;
    update();
}

void PreviewView::setBackdrop(const std::optional<QImage>& backdrop) {
    backdrop_ = backdrop && !backdrop->isNull() ? backdrop : std::nullopt;
    update();
}

void PreviewView::setPadding(double padding) {
    // Infinite and negative paddings both become 0.
    padding_ = std::max(0.0, finiteOr(padding, 0));
    update();
}

void PreviewView::setPixelScale(std::optional<double> scale) {
    // A scale that is zero, negative or not finite falls back to fitting the photo.
    if (scale && !(*scale > 0 && std::isfinite(*scale))) scale.reset();
    if (scale == pixelScale_) return;
    pixelScale_ = scale;
    update();
}

void PreviewView::setPan(const QSizeF& pan) {
    // Each axis is cleaned alone, so a bad width does not lose a good height.
    const QSizeF clean(finiteOr(pan.width(), 0), finiteOr(pan.height(), 0));
    if (clean == pan_) return;
    pan_ = clean;
    update();
}

double PreviewView::displayScale() const {
    if (!window() || !window()->windowHandle()) return 2.0;
    return devicePixelRatioF();
}

QColor PreviewView::ground() { return Theme::background(); }

QRectF PreviewView::placement(const QSizeF& imageSize, const QSizeF& widget, double dpr, double padding,
                              std::optional<double> pixelScale, const QSizeF& pan) {
    // Written as negated comparisons so that NaN is refused too. The empty rectangle makes
    // paintEvent stop after the ground.
    if (!(imageSize.width() >= 1) || !(imageSize.height() >= 1) || !(dpr > 0)) return {};
    const double W = std::floor(widget.width() * dpr);
    const double H = std::floor(widget.height() * dpr);
    if (W < 1 || H < 1) return {};
    QRectF device;
    // Both branches work in device pixels, so the photo's origin lands on a whole pixel, and the
    // result returns to points at the end. For example, a 400 × 300 widget at ratio 2 is 800 × 600
    // pixels; a 1000 × 500 image at scale 1 without pan starts at (−100, 50), which gives (−40 −
    // 10, 25) or (−50, 25) in points, sized 500 × 250.
    if (!pixelScale) {
        const QRectF r = PhotoPlacement::fitRect(imageSize.width() / imageSize.height(), QSizeF(W, H), padding * dpr);
        device = QRectF(roundPixel(r.x()), roundPixel(r.y()), r.width(), r.height());
    } else {
        const double k = *pixelScale;
        const double tx = (W - imageSize.width() * k) / 2 + pan.width() * dpr;
        const double ty = (H - imageSize.height() * k) / 2 + pan.height() * dpr;
        device = QRectF(roundPixel(tx), roundPixel(ty), imageSize.width() * k, imageSize.height() * k);
    }
    return QRectF(device.x() / dpr, device.y() / dpr, device.width() / dpr, device.height() / dpr);
}

double PreviewView::wheelZoomFactor(const QPoint& pixelDelta, const QPoint& angleDelta) {
    return 1 + wheelDistance(pixelDelta, angleDelta).height() * 0.01;
}

QSizeF PreviewView::wheelDistance(const QPoint& pixelDelta, const QPoint& angleDelta) {
    // Exact pixel distances win when the device sends them. Otherwise a usual wheel notch of 120
    // counts as 10, which as a zoom makes a factor of 1.1.
    if (!pixelDelta.isNull()) return QSizeF(pixelDelta.x(), pixelDelta.y());
    return QSizeF(angleDelta.x() / 120.0 * 10, angleDelta.y() / 120.0 * 10);
}

void PreviewView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ground());
    if (!image_) return;
    const QSizeF whole = whole_.isEmpty() ? QSizeF(image_->size()) : QSizeF(whole_);
    const QRectF target = placement(whole, QSizeF(size()), displayScale(), padding_, pixelScale_, pan_);
    if (target.isEmpty()) return;
    // Points per pixel of the whole. If a whole 4000 wide shows 1000 wide, kx is 0.25, and a part
    // 1200 wide at offset 800 starts 200 points in and covers 300.
    const double kx = target.width() / whole.width(), ky = target.height() / whole.height();
    const QRectF part(target.x() + offset_.x() * kx, target.y() + offset_.y() * ky, image_->width() * kx,
                      image_->height() * ky);
    // The backdrop is drawn only where the part leaves some of the repainted area uncovered. It is
    // stretched over the whole's rectangle, so its proportions must be within 2 % of the whole's:
    // for 1.5, a backdrop of 1.52 passes and one of 1.54 does not.
    if (backdrop_ && !whole_.isEmpty() && !part.contains(QRectF(event->rect())) &&
        std::abs(double(backdrop_->width()) / backdrop_->height() - whole.width() / whole.height()) <
            0.02 * whole.width() / whole.height()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *backdrop_);
    }
    // The frame is scaled once to the size it shows at, so repaints over it (a tool's cursor moving) only
    // copy pixels; not when the copy would dwarf the view, as deep in a zoom.
    const double dpr = devicePixelRatioF();
    const QSize device(int(std::lround(part.width() * dpr)), int(std::lround(part.height() * dpr)));
    const double viewArea = width() * dpr * height() * dpr;
    // A frame already at its device size needs no copy, and a copy may hold at most four times the
    // view's pixels: for 800 × 600, up to 1600 × 1200.
    if (!device.isEmpty() && device != image_->size() && double(device.width()) * device.height() <= 4 * viewArea) {
        // The cache key tells one image's contents from another's, so a pan at an unchanged size
        // keeps the copy.
        if (scaled_.size() != device || scaledKey_ != image_->cacheKey()) {
            // Down to half size, a new frame is drawn into the last one's copy: a fresh copy of a fitted
            // frame is thousands of fresh pages. Smaller, Qt's averaging scaler keeps the detail.
            const bool reuse = scaled_.size() == device && scaled_.format() == image_->format() &&
                               2 * device.width() >= image_->width() && 2 * device.height() >= image_->height();
            if (reuse) {
                QPainter into(&scaled_);
                // Source mode replaces the old pixels, alpha included; blending would let the last
                // frame show through a transparent one.
                into.setCompositionMode(QPainter::CompositionMode_Source);
                into.setRenderHint(QPainter::SmoothPixmapTransform);
                // The copy already carries its device ratio, so the target is given in points.
                into.drawImage(QRectF(QPointF(), QSizeF(device) / dpr), *image_);
            } else {
                scaled_ = image_->scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaled_.setDevicePixelRatio(dpr);
            }
            scaledKey_ = image_->cacheKey();
        }
        painter.drawImage(part.topLeft(), scaled_);
        return;
    }
    // Reached when no scaled copy is used: the frame itself is drawn on each repaint.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(part, *image_);
}

void PreviewView::wheelEvent(QWheelEvent* event) { takeWheel(event); }

void PreviewView::takeWheel(QWheelEvent* event) {
    const QSizeF distance = wheelDistance(event->pixelDelta(), event->angleDelta());
    if (event->modifiers() & Qt::ControlModifier) {
        if (onMagnify) onMagnify(1 + distance.height() * 0.01);
        event->accept();
        return;
    }
    if (!pixelScale_) {
        event->ignore(); // at fit a plain wheel scrolls whatever lies under the photo
        return;
    }
    if (onScroll) onScroll(distance);
    // Accepted so that a parent does not scroll as well while the photo is being panned.
    event->accept();
}

bool PreviewView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a change, not a factor: 0.05 becomes 1.05.
            if (onMagnify) onMagnify(1 + gesture->value());
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace lumivale
