/*
 * Lays a header with a toggle and a Reset button over a slot for content, and keeps the button,
 * the open flag and the slot in step through setOpen.
 */
#include "controls/MaskGroup.h"

#include "controls/DisclosureButton.h"
#include "controls/Theme.h"

#include <QBoxLayout>
#include <QPushButton>

namespace lumivale {

MaskGroup::MaskGroup(const QString& title, std::function<QWidget*()> content, bool open, QWidget* parent)
    : QWidget(parent), build_(std::move(content)), open_(open) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 6, 0, 0);
    column_->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    QFont titleFont = Theme::calloutFont();
    titleFont.setWeight(QFont::DemiBold);
    toggle_ = new DisclosureButton(title, {8, Theme::tertiaryText(), titleFont, 5, 5}, this);
    toggle_->setOpen(open_);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        // The content is placed before the owner hears of it. A direct setOpen call changes the
        // group without calling onToggle.
        setOpen(!open_);
        if (onToggle) onToggle(open_);
    });
    header->addWidget(toggle_);
    header->addStretch(1);
    reset_ = DisclosureButton::resetButton(this, [this] {
        // onReset is looked up at each click, so the owner may assign it after construction.
        if (onReset) onReset();
    });
    reset_->hide();
    header->addWidget(reset_);
    column_->addLayout(header);
    showContent();
}

void MaskGroup::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    toggle_->setOpen(open);
    showContent();
}

void MaskGroup::setChanged(bool changed) {
    changed_ = changed;
    toggle_->setChanged(changed);
    reset_->setVisible(changed);
}

// Chooses by open_, so it must run after that flag changes; content_ then takes whatever the
// helper returns.
void MaskGroup::showContent() { content_ = DisclosureButton::placeContent(open_, content_, build_, this, column_); }

} // namespace lumivale
