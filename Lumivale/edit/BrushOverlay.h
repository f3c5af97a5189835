#pragma once

#include "edit/PhotoOverlay.h"
#include "recipe/Mask.h"

#include <QTimer>
#include <functional>

namespace lumivale {

// The paint tool of a brush mask: a round cursor of the brush's size, and one stroke per drag appended to
// the mask's strokes, a point every 2 points of travel. The stroke grows in a copy of the mask that is
// written at most once a frame and once at the end, so a long stroke does not store the recipe per point.
class BrushOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    explicit BrushOverlay(QWidget* parent = nullptr);
    ~BrushOverlay() override;

    std::function<Mask()> readMask;
    std::function<void(const Mask&)> writeMask;
    std::function<void()> onBegin;
    // Radius as a fraction of the long side, erase, and flow 1..100, for the next stroke.
    void setBrush(double size, bool erase, double flow);

    // The cursor's radius in points.
    static double cursorRadius(double size, const QRectF& F, double aspect);
    // The mask with a new stroke of one point at p (fractions).
    static Mask beginStroke(const Mask& mask, const QPointF& p, double size, bool erase, double flow);
    // Adds p to the last stroke when it lies at least 2 points from its last whole point; false when
    // nothing was added.
    static bool extendStroke(Mask& mask, const QPointF& p, const QRectF& F);

    std::optional<QPointF> cursor() const { return cursor_; }
    bool painting() const { return stroke_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void endDrag() override;

private:
    QPointF toPhoto(const QPointF& P, const QRectF& F) const;
    void flush();

    double size_ = 0.04;
    bool erase_ = false;
    double flow_ = 100;
    std::optional<QPointF> cursor_;
    std::optional<Mask> stroke_; // the mask with the stroke under way
    bool dirty_ = false;
    QTimer frame_;
};

} // namespace lumivale
