#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace lumivale {

// A hue disc with a knob: the direction from the centre is the hue, the distance the amount. A drag writes
// the amount and then, while it is above 0, the hue; a double-click clears the amount. Under the disc the
// title and a read-out ("220° · 35" or "Off").
class ColorWheel : public QWidget {
    Q_OBJECT
public:
    ColorWheel(const QString& title, double size, QWidget* parent = nullptr);

    std::function<void()> onBegin;         // once per drag, and before a double-click's clearing
    std::function<void(double)> onHue;     // whole degrees 0...360
    std::function<void(double)> onAmount;  // whole numbers 0...100
    // The amount as the binding holds it after a write; without it the written amount counts.
    std::function<double()> readAmount;

    void setValues(double hue, double amount);
    double hue() const { return hue_; }
    double amount() const { return amount_; }
    double diameter() const { return size_; }
    bool dragging() const { return dragging_; }
    // The disc's rectangle in the widget.
    QRectF discRect() const;

    // Wheel coordinates (origin at the disc's top-left corner).
    void drag(const QPointF& p);
    void dragEnded();
    void clear();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const QImage& disc();

    QString title_;
    double size_;
    double hue_ = 0;
    double amount_ = 0;
    bool dragging_ = false;
    QImage disc_;
};

} // namespace lumivale
