#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace lumivale {

// The slider of a slider row: a thin track, a mark at the default and a knob, painted to fixed point
// geometry (not QSlider, whose jumps and paging differ). A press anywhere starts a drag: on the knob it
// keeps its place under the pointer, elsewhere the knob's centre jumps to the pointer. During a drag the
// knob follows every event while onChange hears at most one value a frame, and the final one at the end.
class MarkedSlider : public QWidget {
    Q_OBJECT
public:
    explicit MarkedSlider(QWidget* parent = nullptr);
    ~MarkedSlider() override;

    static constexpr double knobWidth = 18;
    static constexpr double knobHeight = 14;
    static constexpr int height = 16;

    std::function<void()> onBegin;       // first change of each drag, each accessibility step
    std::function<void(bool)> onDrag;    // drag start and end
    std::function<void(double)> onChange; // every value the slider writes
    std::function<void(double)> onFollow; // every value the knob shows during a drag, written or not

    void setRange(double lo, double hi);
    double lo() const { return lo_; }
    double hi() const { return hi_; }
    void setMark(std::optional<double> mark);
    // Shows a value without reporting it; ignored during a drag, where the pointer owns the value.
    void setValue(double value);
    double value() const { return value_; }
    bool dragging() const { return dragging_; }
    // The keyboard modifiers of the press that began the current (or last) drag.
    Qt::KeyboardModifiers pressModifiers() const { return pressModifiers_; }
    // An accessibility increment (+1) or decrement (−1): a hundredth of the range.
    void step(int direction);
    // The knob's rectangle as painted.
    QRectF knobRect() const;
    // Ends a drag in progress as a release would (the last value written, onDrag(false)).
    void endDrag();

    QSize sizeHint() const override { return {200, height}; }
    QSize minimumSizeHint() const override { return {40, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void dragTo(double x);
    void write(double value);
    void flush();

    double lo_ = 0, hi_ = 1;
    std::optional<double> mark_;
    double value_ = 0;
    bool dragging_ = false;
    double grabOffset_ = 0;
    Qt::KeyboardModifiers pressModifiers_;
    std::optional<double> pending_; // the newest drag value not yet written
    QTimer frame_;
};

} // namespace lumivale
