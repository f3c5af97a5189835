/*
 * Paints a horizontal slider, turns mouse input into values and offers the same control to
 * assistive tools. Press, move and release all go through dragTo, which moves the knob at once and
 * either writes the value or holds it until the frame timer fires. endDrag writes a value still
 * held and closes the drag, whether it ends by release, hiding or destruction. Accessibility
 * changes take a separate path through step, with no onDrag calls.
 */
#include "controls/MarkedSlider.h"

#include "controls/SliderMath.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumivale {

namespace {

// The slider as one accessibility element with a value: its value as "%.2f", a hundredth of the range a step.
class AccessibleSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the value interface comes before the conversion to void*: with two base
        // classes, that base may sit at another address than the object itself.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(slider()->value(), 'f', 2);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override {
        const double target = value.toDouble();
        // Only the direction of the request counts: asked for 0.9 while at 0.5, the slider moves a
        // single step up.
        if (target != slider()->value()) slider()->step(target > slider()->value() ? 1 : -1);
    }
    QVariant maximumValue() const override { return slider()->hi(); }
    QVariant minimumValue() const override { return slider()->lo(); }
    QVariant minimumStepSize() const override { return SliderMath::accessibilityStep(slider()->lo(), slider()->hi()); }

private:
    MarkedSlider* slider() const { return static_cast<MarkedSlider*>(widget()); }
};

QAccessibleInterface* accessibleSlider(const QString& key, QObject* object) {
    // Qt passes the class name from the meta-object, so this string must follow any change of the
    // class or its namespace. For other classes, null leaves the choice to other factories.
    if (key == QLatin1String("lumivale::MarkedSlider") && object && object->isWidgetType())
        return new AccessibleSlider(static_cast<QWidget*>(object));
    return nullptr;
}

QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

} // namespace

MarkedSlider::MarkedSlider(QWidget* parent) : QWidget(parent) {
    // The static initialiser runs once, so the factory is installed a single time however many
    // sliders are built.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleSlider);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedHeight(height);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame_.setSingleShot(true);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, [this] { flush(); });
}

MarkedSlider::~MarkedSlider() { endDrag(); }

void MarkedSlider::setRange(double lo, double hi) {
    lo_ = lo;
    // A reversed range collapses onto its lower end: 5 to 3 becomes 5 to 5. The current value is
    // left as it is.
    hi_ = std::max(lo, hi);
    update();
}

void MarkedSlider::setMark(std::optional<double> mark) {
    mark_ = mark;
    update();
}

void MarkedSlider::setValue(double value) {
    if (dragging_ || value_ == value) return;
    value_ = value;
    update();
}

void MarkedSlider::step(int direction) {
    if (onBegin) onBegin();
    // The value is clamped first, so a step at either end still calls onChange, with the end
    // value.
    write(SliderMath::clamp(value_ + direction * SliderMath::accessibilityStep(lo_, hi_), lo_, hi_));
}

QRectF MarkedSlider::knobRect() const {
    const double t = SliderMath::travel(width(), knobWidth);
    // The fraction of the travel gives the knob's left edge, not its centre.
    return {SliderMath::fraction(value_, lo_, hi_) * t, height / 2.0 - knobHeight / 2, knobWidth, knobHeight};
}

void MarkedSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const double w = width(), h = height;
    QPainterPath track;
    track.addRoundedRect(QRectF(0, h / 2 - 2, w, 4), 2, 2);
    p.fillPath(track, grey(0.34));
    // A mark on or outside either end of the range is not drawn.
    if (mark_ && lo_ < *mark_ && *mark_ < hi_) {
        // The mark is centred where the knob's centre would stand at that value: half the knob (9)
        // is added and half the mark's 1.5 width (0.75) taken off.
        const double x = SliderMath::fraction(*mark_, lo_, hi_) * SliderMath::travel(w, knobWidth) + knobWidth / 2 - 0.75;
        QPainterPath mark;
        mark.addRoundedRect(QRectF(x, h / 2 - 5, 1.5, 10), 0.75, 0.75);
        p.fillPath(mark, grey(0.62));
    }
    const QRectF knob = knobRect();
    QPainterPath shadow;
    shadow.addRoundedRect(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), knobHeight / 2, knobHeight / 2);
    p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.35f));
    QPainterPath shape;
    shape.addRoundedRect(knob, knobHeight / 2, knobHeight / 2);
    p.fillPath(shape, grey(dragging_ ? 1.0 : 0.86));
}

void MarkedSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    pressModifiers_ = event->modifiers();
    const double centre = knobRect().center().x();
    // Set before the callbacks run, so a setValue made from them is ignored. The centre above is
    // likewise read first, from the knob as it was when pressed.
    dragging_ = true;
    if (onBegin) onBegin();
    if (onDrag) onDrag(true);
    grabOffset_ = SliderMath::grabOffset(event->position().x(), centre, knobWidth);
    dragTo(event->position().x());
}

void MarkedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    dragTo(event->position().x());
}

void MarkedSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseReleaseEvent(event);
    dragTo(event->position().x());
    endDrag();
}

void MarkedSlider::hideEvent(QHideEvent* event) {
    // A slider that leaves the screen mid-drag gets no release: the drag ends here.
    endDrag();
    QWidget::hideEvent(event);
}

void MarkedSlider::dragTo(double x) {
    value_ = SliderMath::dragValue(x, grabOffset_, width(), knobWidth, lo_, hi_);
    update();
    if (onFollow) onFollow(value_);
    // The first value is written at once and starts the 16 ms timer; until it fires, newer values
    // replace one another. With moves at 0, 5 and 10 ms, the first is written at 0, the third at
    // about 16, and the second reaches onFollow only.
    if (frame_.isActive()) {
        pending_ = value_;
        return;
    }
    pending_.reset();
    if (onChange) onChange(value_);
    frame_.start();
}

void MarkedSlider::write(double value) {
    value_ = value;
    update();
    if (onChange) onChange(value);
}

void MarkedSlider::flush() {
    if (!pending_) return;
    const double value = *pending_;
    pending_.reset();
    if (onChange) onChange(value);
    // The timer is started again only after a write. A tick that finds nothing pending lets it
    // rest, so the next move is written without delay.
    if (dragging_) frame_.start();
}

void MarkedSlider::endDrag() {
    if (!dragging_) return;
    frame_.stop();
    // The held value goes out while dragging_ is still true, so a setValue from onChange cannot
    // replace it. onDrag(false) comes last, after the final value.
    flush();
    dragging_ = false;
    update();
    if (onDrag) onDrag(false);
}

} // namespace lumivale
