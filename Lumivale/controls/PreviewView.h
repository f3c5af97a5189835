#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>

namespace lumivale {

// The photo on its dark ground: the image fitted and centred in the widget less the padding on every
// side, never enlarged past what fits; with no image only the ground. The edit screen and the compare
// panes both draw their photo with it.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);

    void setImage(const std::optional<QImage>& image);
    const std::optional<QImage>& image() const { return image_; }
    // Logical pixels kept clear on every side.
    void setPadding(double padding);
    double padding() const { return padding_; }

    // Where an image of imageSize lands in area less padding: scaled to fit (up or down), centred. Empty
    // when either has no area.
    static QRectF fittedRect(const QSizeF& imageSize, const QRectF& area, double padding);

    static QColor ground();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> image_;
    double padding_ = 0;
};

} // namespace lumivale
