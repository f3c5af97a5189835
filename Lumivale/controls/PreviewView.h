#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

namespace lumivale {

// The photo on its dark ground. Fitted (no pixel scale): the image placed with fitRect in the widget less
// the padding. With a pixel scale k: k device pixels per image pixel, centred and moved by the pan (points,
// x right, y down). Placement is rounded to whole device pixels. The edit screen and the compare panes
// both draw their photo with it.
//
// Input: a pinch, or a wheel with Ctrl, asks onMagnify for a factor; a plain wheel asks onScroll to move
// the photo while a pixel scale is set and passes on at fit. Wheel distances are pixelDelta when the
// device gives one, else angleDelta / 120 lines of 10 points.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);

    void setImage(const std::optional<QImage>& image);
    // The image as a part of a larger picture: placement is the whole picture's, the image lies at offset
    // in it (pixels). Without it the image is the whole picture.
    void setImagePart(const std::optional<QImage>& image, const QSize& whole, const QPoint& offset);
    const std::optional<QImage>& image() const { return image_; }
    // A coarser image of the whole picture, drawn under a part so that the picture around it is never
    // empty while a sharper frame for a new zoom or pan is on its way; ignored unless it has the picture's
    // shape.
    void setBackdrop(const std::optional<QImage>& backdrop);
    const std::optional<QImage>& backdrop() const { return backdrop_; }
    // The picture the image is a part of; empty when the image is the whole picture.
    QSize wholeSize() const { return whole_; }
    // Logical pixels kept clear on every side of a fitted image.
    void setPadding(double padding);
    double padding() const { return padding_; }
    void setPixelScale(std::optional<double> scale);
    std::optional<double> pixelScale() const { return pixelScale_; }
    void setPan(const QSizeF& pan);
    QSizeF pan() const { return pan_; }

    std::function<void(QSizeF)> onScroll;
    std::function<void(double)> onMagnify;
    // The wheel as above, for a wheel that reached a layer lying over the view; ignored when it passes on.
    void takeWheel(QWheelEvent* event);

    // Device pixels per point: the widget's, or 2 while it has no window.
    double displayScale() const;

    // Where an image of imageSize (pixels) lands in a widget of `widget` points at `dpr` device pixels per
    // point, in points; empty for an image without area.
    static QRectF placement(const QSizeF& imageSize, const QSizeF& widget, double dpr, double padding,
                            std::optional<double> pixelScale, const QSizeF& pan);
    // The factor a Ctrl-wheel asks for and the distance a plain wheel moves, from the event's deltas.
    static double wheelZoomFactor(const QPoint& pixelDelta, const QPoint& angleDelta);
    static QSizeF wheelDistance(const QPoint& pixelDelta, const QPoint& angleDelta);

    static QColor ground();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<QImage> image_;
    std::optional<QImage> backdrop_;
    QSize whole_;   // the picture the image is part of; empty: the image itself
    QPoint offset_; // where the image lies in it
    double padding_ = 0;
    std::optional<double> pixelScale_;
    QSizeF pan_;
    QImage scaled_;         // the image at the size it last showed at
    qint64 scaledKey_ = 0;  // the cache key of the image it was made from
};

} // namespace lumivale
