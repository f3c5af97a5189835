/*
 * Builds the save preset dialog and keeps its widgets in step with a SavePresetSheet, which holds
 * the state. Typing, the disclosure button and the checklist call the sheet's setters; its changed
 * signal runs refresh, which writes the state back into the widgets. Saving goes through the sheet
 * too, and the dialog closes only when the sheet agrees.
 */
#include "sheets/SavePresetSheetView.h"

#include "controls/Theme.h"
#include "sheets/PartsChecklist.h"
#include "sheets/SavePresetSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

SavePresetSheetView::SavePresetSheetView(AppModel& model, QWidget* parent)
    : QDialog(parent), sheet_(new SavePresetSheet(model, this)) {
    setWindowTitle(QStringLiteral("Save preset"));
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Save preset"), this);
    QFont titleFont = Theme::titleFont();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Name"));
    column->addWidget(name_);
    // textEdited fires for the user's typing only, so text set from code would not reach the
    // sheet.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { sheet_->setName(text); });
    // Return in the field reaches the dialog's default button, Save, which is off while saving is inert.

    choose_ = new QToolButton(this);
    choose_->setText(QStringLiteral("What to store"));
    choose_->setCheckable(true);
    choose_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    choose_->setArrowType(Qt::RightArrow);
    choose_->setAutoRaise(true);
    column->addWidget(choose_);
    connect(choose_, &QToolButton::toggled, this, [this](bool on) { sheet_->setChoosing(on); });
    checklist_ = new PartsChecklist(sheet_->touched(), RecipePart::allParts(), SavePresetSheet::emptyHelp,
                                    SavePresetSheet::clearsNote, this);
    checklist_->setContentsMargins(0, 6, 0, 0);
    checklist_->onChange = [this](const RecipeParts& ticked) { sheet_->setTicked(ticked); };
    column->addWidget(checklist_);

    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setWordWrap(true);
    caption_->setFont(Theme::captionFont());
    Theme::setTextColour(caption_, Theme::secondaryText());
    column->addWidget(caption_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Buttons in a dialog are auto-default, so without this a focused Cancel would take Return
    // away from Save.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(sheet_, &SavePresetSheet::changed, this, [this] { refresh(); });
    // The sheet has emitted nothing yet, so the first state is drawn by hand: checklist hidden,
    // arrow to the right, Save off for want of a name.
    refresh();
}

SavePresetSheetView::~SavePresetSheetView() = default;

void SavePresetSheetView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    name_->setFocus(Qt::OtherFocusReason);
}

// A false answer leaves the dialog open with the name and ticks as they were.
void SavePresetSheetView::save() {
    if (sheet_->save()) accept();
}

void SavePresetSheetView::refresh() {
    {
        // Without the blocker setChecked would emit toggled and call setChoosing again from inside
        // the refresh.
        const QSignalBlocker block(choose_);
        choose_->setChecked(sheet_->choosing());
    }
    choose_->setArrowType(sheet_->choosing() ? Qt::DownArrow : Qt::RightArrow);
    checklist_->setVisible(sheet_->choosing());
    checklist_->setTicked(sheet_->ticked());
    caption_->setText(sheet_->caption());
    save_->setEnabled(sheet_->canSave());
    // Showing or hiding the checklist changes the height needed; the width stays fixed at 400.
    adjustSize();
}

} // namespace lumivale
