#pragma once

#include "edit/PhotoOverlay.h"
#include "recipe/Spot.h"

#include <functional>
#include <vector>

namespace lumivale {

// The heal tool: the recipe's spots as circles, the selected one with its dashed source. A press grabs the
// selected spot's source, or a spot (selecting it), or adds a spot on the photo; the drag moves what it
// grabbed. onBegin runs once per press, before anything changes.
class HealOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    explicit HealOverlay(QWidget* parent = nullptr);
    ~HealOverlay() override;

    std::function<std::vector<Spot>()> readSpots;
    std::function<void(const std::vector<Spot>&)> writeSpots;
    std::function<std::optional<int>()> readSelected;
    std::function<void(std::optional<int>)> writeSelected;
    std::function<void()> onBegin;
    // The size (fraction of the long side), feather and opacity of new spots.
    void setBrush(double brush, double feather, double opacity);

    struct Grab {
        bool source = false; // the selected spot's source, else the spot with its source
        int index = 0;
        bool operator==(const Grab&) const = default;
    };
    struct Press {
        std::optional<Grab> grab;
        std::optional<Spot> startSpot;
        std::optional<int> selected;            // the selection after the press
        std::optional<std::vector<Spot>> spots; // the list with a new spot, when one was added
    };
    // What a press at P (points) does, the photo being F with this aspect.
    static Press press(const std::vector<Spot>& spots, std::optional<int> selected, const QPointF& P, const QRectF& F,
                       double aspect, double brush, double feather, double opacity);
    // The spots after moving the grabbed one by (dx, dy) fractions from startSpot.
    static std::vector<Spot> drag(std::vector<Spot> spots, const Grab& grab, const Spot& startSpot, double dx,
                                  double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void endDrag() override;

private:
    double brush_ = 0.012, feather_ = 30, opacity_ = 100;
    QPointF pressPoint_;
    std::optional<Grab> grab_;
    std::optional<Spot> startSpot_;
};

} // namespace lumivale
