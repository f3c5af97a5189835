#pragma once

#include "edit/PhotoOverlay.h"

#include <functional>

namespace lumivale {

// The eyedropper: a mark beside the pointer over the overlay, and a click on the photo handed to onPick
// as fractions of the photo (y from the top). A click on the padding picks nothing.
class ColorPickOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    explicit ColorPickOverlay(QWidget* parent = nullptr);

    std::function<void(double x, double y)> onPick;

    // The picked point of a click at P on the photo F; none outside it (right and bottom edges outside).
    static std::optional<QPointF> pick(const QPointF& P, const QRectF& F);

    std::optional<QPointF> cursor() const { return cursor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QPointF> cursor_;
};

} // namespace lumivale
