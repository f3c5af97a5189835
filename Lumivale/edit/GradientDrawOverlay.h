#pragma once

#include "edit/PhotoOverlay.h"
#include "recipe/Mask.h"

#include <functional>

namespace lumivale {

// Places a new linear or radial mask by dragging on the photo: the press is the gradient's start or the
// oval's centre, the drag its end or radii. The shape is written at every step; a hint at the top says
// what to do while nothing is drawn. onDrawing(true) at the first step, onDrawing(false) at the end.
class GradientDrawOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    explicit GradientDrawOverlay(QWidget* parent = nullptr);
    ~GradientDrawOverlay() override;

    std::function<Mask()> readMask;
    std::function<void(const Mask&)> writeMask;
    std::function<void(bool)> onDrawing;

    // The mask with its shape taken from a drag from S to C (points) over the photo rectangle F; with
    // shift an oval becomes a circle in points.
    static Mask shapeFromDrag(const Mask& current, const QPointF& S, const QPointF& C, const QRectF& F, bool shift);
    static QString hint(const QString& kind);

    bool drawing() const { return drawn_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void endDrag() override;

private:
    Mask currentMask() const;
    void step(const QPointF& position, Qt::KeyboardModifiers modifiers);

    bool pressed_ = false;
    QPointF start_;
    std::optional<Mask> drawn_;
};

} // namespace lumivale
