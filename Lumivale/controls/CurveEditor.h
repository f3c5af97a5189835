#pragma once

#include "controls/CurveEditing.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace lumivale {

// The square tone-curve editor of one channel: a grid, the curve and a handle per point. A click on the
// line adds a point, a drag moves the held one, and a point dragged more than 24 points out of the square
// and let go there is removed. One onBegin per drag, and only when a point is held.
class CurveEditor : public QWidget {
    Q_OBJECT
public:
    explicit CurveEditor(QWidget* parent = nullptr);

    std::function<void()> onBegin;
    std::function<void(const CurveEditing::Points&)> onChange;
    CurveEditing::Spline spline;

    void setPoints(const CurveEditing::Points& points);
    const CurveEditing::Points& points() const { return points_; }
    void setColor(const QColor& color);
    std::optional<int> held() const { return held_; }
    // The square the curve is drawn in.
    QRectF square() const;

    // Editor coordinates (origin at the square's top-left corner).
    void dragChanged(const QPointF& start, const QPointF& pointer);
    // Ends the press as a release would; the moves and release that follow hold nothing.
    void dragEnded();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::max(0, width - 2 * margin); }
    QSize sizeHint() const override { return {268, 258}; }

    static constexpr int margin = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void write(const CurveEditing::Points& points);

    CurveEditing::Points points_;
    QColor color_ = Qt::white;
    std::optional<int> held_;
    bool removeOnEnd_ = false;
    bool pressed_ = false;
    QPointF start_;
};

} // namespace lumivale
