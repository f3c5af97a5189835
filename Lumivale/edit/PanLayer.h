#pragma once

#include <QSizeF>
#include <QWidget>
#include <functional>

namespace lumivale {

// The layer over the photo while no tool is up: a drag of at least 2 points moves a zoomed photo, a
// double click toggles between fit and 100 %.
class PanLayer : public QWidget {
    Q_OBJECT
public:
    explicit PanLayer(QWidget* parent = nullptr);
    ~PanLayer() override;

    std::function<void(QSizeF)> onDrag; // the translation since the press
    std::function<void()> onDragEnd;
    std::function<void()> onDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void end();

    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPoint_;
};

} // namespace lumivale
