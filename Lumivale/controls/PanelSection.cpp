/*
 * Builds a section header over a content slot, and handles the eye that is held for a peek. A
 * header click passes through setOpen, which updates the flag, the button and the content before
 * onToggle is called. Peeks travel from PeekEye to the section's own onPeek, and the eye's
 * peeking_ flag pairs each start with one end.
 */
#include "controls/PanelSection.h"

#include "controls/DisclosureButton.h"
#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace lumivale {

PanelSection::PanelSection(const QString& title, std::function<QWidget*()> content, bool open, QWidget* parent)
    : QWidget(parent), title_(title), build_(std::move(content)), open_(open) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    toggle_ = new DisclosureButton(title, {10, Theme::secondaryText(), Theme::headlineFont(), 6, 6}, this);
    toggle_->setOpen(open_);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        setOpen(!open_);
        if (onToggle) onToggle(open_);
    });
    header->addWidget(toggle_);
    header->addStretch(1);
    trailing_ = new QLabel(this);
    trailing_->setTextFormat(Qt::PlainText);
    trailing_->setFont(Theme::captionFont());
    Theme::setTextColour(trailing_, Theme::secondaryText());
    trailing_->hide();
    header->addWidget(trailing_);
    eye_ = new PeekEye(title, this);
    // The forwarding function reads the section's onPeek at call time, so the owner can set it
    // after construction.
    eye_->onPeek = [this](bool on) {
        if (onPeek) onPeek(on);
    };
    header->addWidget(eye_);
    reset_ = DisclosureButton::resetButton(this, [this] {
        if (onReset) onReset();
    });
    header->addWidget(reset_);
    // The header is as tall as it is with the eye and Reset shown, so changing a section moves nothing.
    header->addStrut(std::max({toggle_->sizeHint().height(), eye_->height(), reset_->sizeHint().height()}));
    column_->addLayout(header);
    // At this point changed_ is false and no callback is set, so the eye and Reset start hidden.
    showHeader();
    showContent();
}

PanelSection::~PanelSection() {
    // The eye outlives this section's callbacks: a held peek ends while they still exist.
    eye_->release();
}

QString PanelSection::peekHelp(const QString& title) { return QStringLiteral("Hold to see the photo without ") + title; }

void PanelSection::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    toggle_->setOpen(open);
    showContent();
}

void PanelSection::setChanged(bool changed) {
    changed_ = changed;
    // Runs even when the flag is the same, which lets a repeated call show buttons whose callbacks
    // were assigned since the last one; assigning a callback alone does not refresh the header.
    showHeader();
}

void PanelSection::setTrailing(const std::optional<QString>& text) {
    trailing_->setText(text.value_or(QString()));
    // No text hides the label, while an empty string leaves an empty label showing.
    trailing_->setVisible(text.has_value());
}

void PanelSection::showHeader() {
    toggle_->setChanged(changed_);
    // The eye and Reset exist only while the section is changed (hiding a held eye ends its peek).
    eye_->setVisible(changed_ && onPeek != nullptr);
    reset_->setVisible(changed_ && onReset != nullptr);
}

void PanelSection::showContent() { content_ = DisclosureButton::placeContent(open_, content_, build_, this, column_); }

PeekEye::PeekEye(const QString& title, QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 20);
    setToolTip(PanelSection::peekHelp(title));
    setAccessibleName(PanelSection::peekHelp(title));
}

PeekEye::~PeekEye() {
    // After release() the flag is already false and nothing more is sent; only an eye destroyed
    // while still held reports the end here.
    if (peeking_) {
        peeking_ = false;
        if (onPeek) onPeek(false);
    }
}

void PeekEye::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::draw(p, peeking_ ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                peeking_ ? Theme::text() : Theme::secondaryText(), QRectF(5.5, 4.5, 13, 11));
}

void PeekEye::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A further press while the eye is held must not send a second start.
    if (peeking_) return;
    peeking_ = true;
    update();
    if (onPeek) onPeek(true);
}

void PeekEye::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Qt delivers the release to the widget that took the press, even with the pointer outside it,
    // so a peek ends wherever the button is let go.
    release();
}

void PeekEye::hideEvent(QHideEvent* event) {
    release();
    QWidget::hideEvent(event);
}

void PeekEye::release() {
    if (!peeking_) return;
    // Cleared before the callback: if the owner answers by hiding the eye, hideEvent calls this
    // method again and returns at the check above, without a second onPeek(false).
    peeking_ = false;
    update();
    if (onPeek) onPeek(false);
}

} // namespace lumivale
