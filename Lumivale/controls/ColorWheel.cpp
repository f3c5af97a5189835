/*
 * Shows hue and amount as a knob on a disc and turns mouse input into changes of both. The mouse
 * handlers subtract the disc's corner and pass wheel coordinates to drag, which asks
 * ColorWheelMath for the values and reports them through the callbacks. dragging_ links press,
 * move and release: a press starts a drag only inside the circle, and later moves count wherever
 * the pointer goes. The disc picture is cached, so a repaint normally draws just the knob and the
 * texts anew.
 */
#include "controls/ColorWheel.h"

#include "controls/ColorWheelMath.h"
#include "controls/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace lumivale {

namespace {

constexpr int titleGap = 4;

QColor hsb(double hue, double saturation, double brightness) {
    // Hue here is a fraction of a turn; a full turn folds back to 0, the same red.
    return QColor::fromHsvF(float(std::clamp(hue, 0.0, 1.0) >= 1.0 ? 0.0 : std::clamp(hue, 0.0, 1.0)),
                            float(saturation), float(brightness));
}

} // namespace

ColorWheel::ColorWheel(const QString& title, double size, QWidget* parent)
    : QWidget(parent), title_(title), size_(size) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // size_ must already be set here, since sizeHint computes from it.
    setFixedSize(sizeHint());
}

QSize ColorWheel::sizeHint() const {
    const int caption = QFontMetrics(Theme::captionFont()).height();
    const int caption2 = QFontMetrics(Theme::captionFont()).height();
    return {int(std::ceil(size_)), int(std::ceil(size_)) + titleGap + caption + titleGap + caption2};
}

QRectF ColorWheel::discRect() const { return {(width() - size_) / 2, 0, size_, size_}; }

void ColorWheel::setValues(double hue, double amount) {
    // No callback fires from here, so an owner can pass its stored values back without starting a
    // loop.
    if (hue_ == hue && amount_ == amount) return;
    hue_ = hue;
    amount_ = amount;
    update();
}

void ColorWheel::drag(const QPointF& p) {
    if (!dragging_) {
        dragging_ = true;
        if (onBegin) onBegin();
    }
    amount_ = ColorWheelMath::amountAt(p, size_);
    if (onAmount) onAmount(amount_);
    // The owner may have stored something other than what was written, so its value decides both
    // where the knob sits and whether the hue is written below. At amount 0 the old hue stays.
    if (readAmount) amount_ = readAmount();
    if (amount_ > 0) {
        if (const auto hue = ColorWheelMath::hueAt(p, size_)) {
            hue_ = *hue;
            if (onHue) onHue(hue_);
        }
    }
    update();
}

void ColorWheel::dragEnded() { dragging_ = false; }

void ColorWheel::clear() {
    if (onBegin) onBegin();
    // hue_ is kept, so only the distance from the centre is lost.
    amount_ = 0;
    if (onAmount) onAmount(0);
    update();
}

const QImage& ColorWheel::disc() {
    const qreal ratio = devicePixelRatioF();
    const int side = int(std::ceil(size_ * ratio));
    // The cache is compared in device pixels and by ratio, so moving to a screen with another
    // scale redraws it: size 100 at ratio 1.5 needs a side of 150.
    if (disc_.width() == side && disc_.devicePixelRatio() == ratio) return disc_;
    disc_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    disc_.setDevicePixelRatio(ratio);
    disc_.fill(Qt::transparent);
    QPainter p(&disc_);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size_ / 2, size_ / 2);
    // Qt's conical gradient runs anticlockwise on screen: the stop at 1 − h lies at hue h clockwise.
    QConicalGradient hues(centre, 0);
    // Thirteen stops, 30° apart. For i = 3 the hue is 0.25 and the stop 0.75, which is 270°
    // anticlockwise, or 90° clockwise: straight below the centre, where knobOffset puts hue 90.
    for (int i = 0; i <= 12; ++i) hues.setColorAt(1.0 - i / 12.0, hsb(i / 12.0, 0.85, 0.9));
    p.setPen(Qt::NoPen);
    p.setBrush(hues);
    p.drawEllipse(QRectF(0, 0, size_, size_));
    QRadialGradient fade(centre, size_ / 2);
    // Opaque grey at the centre thins to nothing at the rim, so colour strengthens with distance
    // as the amount does.
    fade.setColorAt(0, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1));
    fade.setColorAt(1, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0));
    p.setBrush(fade);
    p.drawEllipse(QRectF(0, 0, size_, size_));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1));
    // Inset by half the pen's width, so the rim line stays within the disc.
    p.drawEllipse(QRectF(0.5, 0.5, size_ - 1, size_ - 1));
    return disc_;
}

void ColorWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = discRect();
    p.drawImage(frame.topLeft(), disc());
    const QPointF knob = frame.center() + ColorWheelMath::knobOffset(size_, hue_, amount_);
    p.setBrush(amount_ > 0 ? hsb(std::fmod(hue_ / 360.0, 1.0), 0.9, 1.0) : QColor(Qt::white));
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.7f), 1.5));
    p.drawEllipse(QRectF(knob.x() - 4.75, knob.y() - 4.75, 9.5, 9.5));
    const QFont caption = Theme::captionFont();
    const int line = QFontMetrics(caption).height();
    p.setFont(caption);
    p.setPen(Theme::text());
    const double y = size_ + titleGap;
    p.drawText(QRectF(0, y, width(), line), Qt::AlignHCenter | Qt::AlignTop, title_);
    p.setPen(Theme::secondaryText());
    p.drawText(QRectF(0, y + line + titleGap, width(), line), Qt::AlignHCenter | Qt::AlignTop,
               ColorWheelMath::readout(hue_, amount_));
}

void ColorWheel::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position() - discRect().topLeft();
    if (event->button() != Qt::LeftButton || !ColorWheelMath::inside(p, size_)) return QWidget::mousePressEvent(event);
    drag(p);
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    drag(event->position() - discRect().topLeft());
}

void ColorWheel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseReleaseEvent(event);
    dragEnded();
}

void ColorWheel::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPointF p = event->position() - discRect().topLeft();
    if (event->button() != Qt::LeftButton || !ColorWheelMath::inside(p, size_))
        return QWidget::mouseDoubleClickEvent(event);
    // The second press is a drag of its own too: it sets the clicked colour, then the amount is cleared.
    dragEnded();
    // The callbacks run in the order onBegin, onAmount, perhaps onHue, then onBegin and
    // onAmount(0) from clear.
    drag(p);
    clear();
}

void ColorWheel::hideEvent(QHideEvent* event) {
    // A hidden widget may not get the release, which would leave dragging_ set.
    dragEnded();
    QWidget::hideEvent(event);
}

} // namespace lumivale
