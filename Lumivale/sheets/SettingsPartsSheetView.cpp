/*
 * Builds the dialog for pasting or syncing chosen parts over a SettingsPartsSheet. Ticks go from
 * the checklist to the sheet, whose tickedChanged runs refresh to update the checklist and the
 * action button. The title, caption and button text are read once, while the dialog is built.
 */
#include "sheets/SettingsPartsSheetView.h"

#include "controls/Theme.h"
#include "sheets/PartsChecklist.h"
#include "sheets/SettingsPartsSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivale {

SettingsPartsSheetView::SettingsPartsSheetView(AppModel& model, PartsSheetMode mode, QWidget* parent)
    : QDialog(parent), sheet_(new SettingsPartsSheet(model, mode, this)) {
    setWindowTitle(sheet_->title());
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* title = new QLabel(sheet_->title(), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = Theme::titleFont();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    caption_ = new QLabel(sheet_->caption(), this);
    // The caption can contain a photo's file name; plain text keeps characters such as < from
    // being read as markup.
    caption_->setTextFormat(Qt::PlainText);
    caption_->setWordWrap(true);
    caption_->setFont(Theme::calloutFont());
    Theme::setTextColour(caption_, Theme::secondaryText());
    column->addWidget(caption_);
    const RecipeParts available = sheet_->available();
    // The same set is passed twice, where the save preset window passes the touched parts and then
    // all parts: only parts set in the source are offered here.
    checklist_ = new PartsChecklist(available, available, SettingsPartsSheet::emptyHelp, sheet_->clearsNote(), this);
    checklist_->onChange = [this](const RecipeParts& ticked) { sheet_->setTicked(ticked); };
    column->addWidget(checklist_);
    auto* never = new QLabel(SettingsPartsSheet::never, this);
    never->setWordWrap(true);
    never->setFont(Theme::captionFont());
    Theme::setTextColour(never, Theme::secondaryText());
    column->addWidget(never);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Return on the action button even while Cancel has the focus.
    cancel_->setAutoDefault(false);
    action_ = new QPushButton(sheet_->actionTitle(), this);
    action_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(action_, &QPushButton::clicked, this, [this] {
        // When apply answers false nothing was done, and the dialog stays open.
        if (sheet_->apply()) accept();
    });
    connect(sheet_, &SettingsPartsSheet::tickedChanged, this, [this] { refresh(); });
    refresh();
}

SettingsPartsSheetView::~SettingsPartsSheetView() = default;

// Updates only what depends on the ticks. A changed photo selection does not come through here, so
// the count in the texts stays as built.
void SettingsPartsSheetView::refresh() {
    checklist_->setTicked(sheet_->ticked());
    action_->setEnabled(sheet_->canApply());
}

} // namespace lumivale
