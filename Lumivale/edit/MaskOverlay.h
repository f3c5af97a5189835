#pragma once

#include "edit/PhotoOverlay.h"
#include "recipe/Mask.h"

#include <QPainterPath>
#include <functional>
#include <vector>

namespace lumivale {

// The handles of a drawn linear or radial mask: a dashed guide of the shape and round handles that move
// the centre or ends, or change an oval's radii. One drag is one onBegin; each step starts again from the
// mask as it was at the press.
class MaskOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    explicit MaskOverlay(QWidget* parent = nullptr);
    ~MaskOverlay() override;

    std::function<Mask()> readMask;
    std::function<void(const Mask&)> writeMask;
    std::function<void()> onBegin;

    struct Handle {
        QPointF position;
        bool filled = false; // moves the whole shape
    };
    // The handles in drawing order: start and end of a linear mask; centre, right and bottom of an oval.
    static std::vector<Handle> handles(const Mask& mask, const QRectF& F);
    // The mask after dragging handle `index` by (dx, dy) fractions of the photo from `start`.
    static Mask dragHandle(const Mask& start, int index, double dx, double dy);
    // The dashed guide: the axis with a cross line through each end, or the oval.
    static QPainterPath guidePath(const Mask& mask, const QRectF& F);
    // The guide of a line from p0 to p1 with its two cross lines, each only where it crosses the photo F.
    static QPainterPath gradientPath(const QPointF& p0, const QPointF& p1, const QRectF& F);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void endDrag() override;

private:
    Mask currentMask() const;
    void step(const QPointF& position);

    std::optional<int> grabbed_;
    QPointF pressPoint_;
    std::optional<Mask> start_;
};

} // namespace lumivale
