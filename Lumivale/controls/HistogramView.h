#pragma once

#include "controls/HistogramMath.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace lumivale {

// The graph at the top of the edit panel: the red, green and blue histograms drawn over one another, with
// two corner triangles that warn of pure black (left) and blown-out highlights (right) and, when the owner
// gives onToggleClipping, switch the clipping view.
class HistogramView : public QWidget {
    Q_OBJECT
public:
    explicit HistogramView(QWidget* parent = nullptr);

    void setOnToggleClipping(std::function<void()> toggle);
    void setHistogram(const std::optional<HistogramBins>& bins);
    const std::optional<HistogramBins>& histogram() const { return bins_; }
    void setClipping(bool on);
    bool clipping() const { return clipping_; }

    // The corner buttons' rectangles (19 × 19 points).
    QRectF buttonRect(HistogramMath::Side side) const;
    QString help(HistogramMath::Side side) const;

    static constexpr int graphHeight = 84;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<HistogramMath::Side> buttonAt(const QPointF& p) const;

    std::optional<HistogramBins> bins_;
    bool clipping_ = false;
    std::function<void()> toggle_;
};

} // namespace lumivale
