/*
 * Draws a chevron, a title and an optional dot as one button, and offers two static helpers for
 * the container around it. Nothing here flips open_ on a click: the owner listens to the button,
 * calls setOpen and passes the same state to placeContent, which creates or drops the content.
 */
#include "controls/DisclosureButton.h"

#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>

namespace lumivale {

DisclosureButton::DisclosureButton(const QString& title, Look look, QWidget* parent)
    : QAbstractButton(parent), title_(title), look_(std::move(look)) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DisclosureButton::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    // The open state only turns the chevron and leaves sizeHint alone, so a repaint is enough.
    update();
}

void DisclosureButton::setChanged(bool changed) {
    if (changed_ == changed) return;
    changed_ = changed;
    // The dot is part of the width in sizeHint, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize DisclosureButton::sizeHint() const {
    const QFontMetricsF metrics(look_.titleFont);
    const double width = look_.chevron + look_.spacing + metrics.horizontalAdvance(title_) +
                         (changed_ ? look_.spacing + look_.dot : 0);
    // Rounded up with a spare point: chevron 10, spacing 6 and a title of 50.4 make 66.4, which
    // gives 68.
    return {int(std::ceil(width)) + 1, int(std::ceil(std::max<double>(metrics.height(), look_.chevron))) + 2};
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const QRectF chevron(0, mid - look_.chevron / 2.0, look_.chevron, look_.chevron);
    p.save();
    p.translate(chevron.center());
    if (open_) p.rotate(90);
    Icons::draw(p, QStringLiteral("chevron.right"), look_.chevronColour,
                QRectF(-look_.chevron / 2.0, -look_.chevron / 2.0, look_.chevron, look_.chevron));
    p.restore();
    p.setFont(look_.titleFont);
    p.setPen(Theme::text());
    const QFontMetricsF metrics(look_.titleFont);
    const double x = look_.chevron + look_.spacing;
    const double titleWidth = metrics.horizontalAdvance(title_);
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    if (changed_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent());
        p.drawEllipse(QRectF(x + titleWidth + look_.spacing, mid - look_.dot / 2.0, look_.dot, look_.dot));
    }
}

QPushButton* DisclosureButton::resetButton(QWidget* parent, std::function<void()> reset) {
    auto* button = new QPushButton(QStringLiteral("Reset"), parent);
    button->setFlat(true);
    button->setFont(Theme::captionFont());
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: rgba(235,235,235,158); }"));
    // The parent is also the connection's context: it must not be null, and reset is no longer
    // called once it is gone.
    QObject::connect(button, &QPushButton::clicked, parent, std::move(reset));
    return button;
}

// The caller must keep the returned pointer in place of the one it passed, because closed content
// is about to be deleted. If build returns null, the next open call tries again.
QWidget* DisclosureButton::placeContent(bool open, QWidget* shown, const std::function<QWidget*()>& build,
                                        QWidget* owner, QBoxLayout* column) {
    if (open && !shown && build) {
        shown = build();
        if (shown) {
            shown->setParent(owner);
            column->addWidget(shown);
        }
    } else if (!open && shown) {
        shown->hide();
        // Deleted later, so that a signal from inside the content may lead here without destroying
        // its sender midway.
        shown->deleteLater();
        shown = nullptr;
    }
    return shown;
}

} // namespace lumivale
