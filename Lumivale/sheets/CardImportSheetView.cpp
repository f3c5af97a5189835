/*
 * Builds the dialog for importing photos from a card and keeps it in step with a CardImportSheet
 * object. The rows are laid out once in the constructor; from then on refresh copies that object's
 * state into the widgets on each changed signal, while user input goes the other way, from widget
 * signals to its setters and actions. Since a setter may signal straight back into refresh, the
 * fields and check boxes are written there without setting off their own signals. Cards are first
 * asked for when the dialog is first shown, and closing it ends in QDialog's finished signal,
 * which tells the model.
 */
#include "sheets/CardImportSheetView.h"

#include "controls/ElidedLabel.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

constexpr int sheetWidth = 520;
constexpr int inset = 22;
constexpr int rowSpacing = 14;

// The callout font must be sized in pixels: pixelSize() is -1 for a font sized in points, and one
// less than that is no valid size. Plain text format shows a folder or file name with markup
// characters in it literally.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = Theme::calloutFont();
    font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    label->setWordWrap(true);
    Theme::setTextColour(label, Theme::secondaryText());
    return label;
}

// Each row has a layout of its own, so the shared minimum width is what lines up the contents of
// different rows.
QLabel* rowTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(110);
    return label;
}

// A labelled row: the title, then the content stretched.
QWidget* labelledRow(const QString& title, QWidget* content, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rowTitle(title, row));
    layout->addWidget(content, 1);
    return row;
}

// QLineEdit::setText moves the cursor to the end and clears the undo history, even for an equal
// text. Skipping it lets the user go on typing in the middle of a name while refresh runs after
// each key.
void setTextIfChanged(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

} // namespace

// sheet_ is a QObject child of the dialog and is deleted with it. No signal is connected until
// build has made the widgets that refresh writes to.
CardImportSheetView::CardImportSheetView(AppModel& model, CardImportSheet::Services services, QWidget* parent)
    : QDialog(parent), sheet_(new CardImportSheet(model, std::move(services), this)) {
    setWindowTitle(tr("Import from a Card"));
    setWindowModality(Qt::WindowModal);
    build();
    connect(sheet_, &CardImportSheet::changed, this, &CardImportSheetView::refresh);
    connect(sheet_, &CardImportSheet::closeRequested, this, &QDialog::accept);
    // The model is the context object as well as the captured reference, so the connection ends if
    // the model is destroyed first.
    connect(this, &QDialog::finished, &model, [&model] { model.setShowCardImport(false); });
    // The connection above brings later changes only; this call fills in the starting state and
    // hides the rows that don't apply yet.
    refresh();
}

CardImportSheetView::CardImportSheetView(AppModel& model, QWidget* parent)
    : CardImportSheetView(model, CardImportSheet::Services(), parent) {}

QFrame* CardImportSheetView::section() {
    auto* frame = new QFrame(this);
    // The style is tied to this object name because QLabel is a QFrame too: a plain QFrame rule
    // would give each label inside the section its own background and rounded corners.
    frame->setObjectName(QStringLiteral("section"));
    frame->setStyleSheet(QStringLiteral("QFrame#section { background: %1; border-radius: %2px; }")
                             .arg(Theme::panel().name())
                             .arg(Theme::cornerRadius));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    return frame;
}

// Runs once, before the first refresh, which uses the widget pointers set here without checking
// them.
void CardImportSheetView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(rowSpacing);
    // A fixed width; the height follows the rows shown. Long texts elide or wrap instead of widening it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The strut sets the least width inside the margins: 520 - 2 * 22 = 476 pixels.
    layout->addStrut(sheetWidth - 2 * inset);

    auto* title = new QLabel(tr("Import from a card"), this);
    title->setFont(Theme::titleFont());
    layout->addWidget(title);
    auto* note = new QLabel(tr("Copies the photos to your computer and opens them. The card is only read: nothing "
                               "on it is changed or erased."),
                            this);
    note->setFont(Theme::calloutFont());
    note->setWordWrap(true);
    Theme::setTextColour(note, Theme::secondaryText());
    layout->addWidget(note);

    // Source
    QFrame* source = section();
    auto* sourceContent = new QWidget(source);
    auto* sourceLine = new QHBoxLayout(sourceContent);
    sourceLine->setContentsMargins(0, 0, 0, 0);
    sourceText_ = new ElidedLabel(sourceContent);
    chooseButton_ = new QToolButton(sourceContent);
    chooseButton_->setText(tr("Choose"));
    chooseButton_->setPopupMode(QToolButton::InstantPopup);
    cardMenu_ = new QMenu(chooseButton_);
    chooseButton_->setMenu(cardMenu_);
    // The menu is filled each time it is about to open, so it shows the cards known at that
    // moment.
    connect(cardMenu_, &QMenu::aboutToShow, this, &CardImportSheetView::fillCardMenu);
    sourceLine->addWidget(sourceText_, 1);
    sourceLine->addWidget(chooseButton_);
    source->layout()->addWidget(labelledRow(tr("From"), sourceContent, source));
    layout->addWidget(source);

    // Days
    daysSection_ = section();
    dayPicker_ = new QComboBox(daysSection_);
    // With this policy the width comes from the minimum length set below, not from the longest
    // entry, so a long day text can't widen the dialog.
    dayPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dayPicker_->setMinimumContentsLength(12);
    daysSection_->layout()->addWidget(labelledRow(tr("Which photos"), dayPicker_, daysSection_));
    daysCaption_ = caption({}, daysSection_);
    daysSection_->layout()->addWidget(daysCaption_);
    // activated comes only from a choice by the user, not from setCurrentIndex, so refresh can
    // select a day without calling back here. The separator takes a row of its own, hence the + 1:
    // two days and "every day" are 3 choices in rows 0, 1 and 3, with the separator in row 2.
    connect(dayPicker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < dayChoices_.size() + 1) {
            const QVariant day = dayPicker_->itemData(index);
            // The separator has no data and is passed over. The empty day that stands for every
            // day is still a valid QVariant, so it gets through.
            if (day.isValid()) sheet_->setChosenDay(day.toString());
        }
    });
    layout->addWidget(daysSection_);

    // Destination
    QFrame* destination = section();
    auto* parentContent = new QWidget(destination);
    auto* parentLine = new QHBoxLayout(parentContent);
    parentLine->setContentsMargins(0, 0, 0, 0);
    parentText_ = new ElidedLabel(parentContent);
    auto* change = new QPushButton(tr("Change\u2026"), parentContent);
    // Push buttons in a QDialog are auto-default, and one with the focus would take Enter away
    // from Import.
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, sheet_, &CardImportSheet::changeParent);
    parentLine->addWidget(parentText_, 1);
    parentLine->addWidget(change);
    destination->layout()->addWidget(labelledRow(tr("Into"), parentContent, destination));
    folderName_ = new QLineEdit(destination);
    folderName_->setPlaceholderText(tr("Spring concert"));
    // textEdited reports typing only, not setText, so the texts refresh writes don't come back as
    // edits.
    connect(folderName_, &QLineEdit::textEdited, sheet_, &CardImportSheet::setFolderName);
    destination->layout()->addWidget(labelledRow(tr("Folder name"), folderName_, destination));
    destination->layout()->addWidget(caption(tr("The folder appears under Folders in Lumivale's sidebar."), destination));
    rename_ = new QCheckBox(tr("Rename the photos"), destination);
    connect(rename_, &QCheckBox::toggled, sheet_, &CardImportSheet::setRename);
    destination->layout()->addWidget(rename_);
    // The field and its caption share one widget so that refresh can hide both together.
    prefixRow_ = new QWidget(destination);
    auto* prefixLayout = new QVBoxLayout(prefixRow_);
    prefixLayout->setContentsMargins(0, 0, 0, 0);
    prefix_ = new QLineEdit(prefixRow_);
    prefix_->setPlaceholderText(tr("anna-wedding"));
    connect(prefix_, &QLineEdit::textEdited, sheet_, &CardImportSheet::setPrefix);
    prefixLayout->addWidget(labelledRow(tr("Name"), prefix_, prefixRow_));
    renameCaption_ = caption({}, prefixRow_);
    prefixLayout->addWidget(renameCaption_);
    destination->layout()->addWidget(prefixRow_);
    layout->addWidget(destination);

    // Second copy
    QFrame* backup = section();
    backupOn_ = new QCheckBox(tr("Make a second copy somewhere else"), backup);
    connect(backupOn_, &QCheckBox::toggled, sheet_, &CardImportSheet::setBackupOn);
    backup->layout()->addWidget(backupOn_);
    auto* backupContent = new QWidget(backup);
    auto* backupLine = new QHBoxLayout(backupContent);
    backupLine->setContentsMargins(0, 0, 0, 0);
    backupText_ = new ElidedLabel(backupContent);
    auto* chooseBackup = new QPushButton(tr("Choose\u2026"), backupContent);
    chooseBackup->setAutoDefault(false);
    connect(chooseBackup, &QPushButton::clicked, sheet_, &CardImportSheet::chooseBackup);
    backupLine->addWidget(backupText_, 1);
    backupLine->addWidget(chooseBackup);
    backupRow_ = labelledRow(tr("Second copy in"), backupContent, backup);
    backup->layout()->addWidget(backupRow_);
    layout->addWidget(backup);

    // Progress and outcome
    progressRow_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(4);
    progressLabel_ = new QLabel(progressRow_);
    progressLabel_->setTextFormat(Qt::PlainText);
    progressLabel_->setFont(Theme::calloutFont());
    progress_ = new QProgressBar(progressRow_);
    progress_->setTextVisible(false);
    progressLayout->addWidget(progressLabel_);
    progressLayout->addWidget(progress_);
    layout->addWidget(progressRow_);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(Theme::calloutFont());
    message_->setWordWrap(true);
    Theme::setTextColour(message_, Theme::secondaryText());
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(this);
    cancelButton_->setAutoDefault(false);
    // One button serves as both Stop and Cancel: the sheet decides by whether an import is
    // running, and refresh sets the text to match.
    connect(cancelButton_, &QPushButton::clicked, sheet_, &CardImportSheet::stopOrCancel);
    importButton_ = new QPushButton(tr("Import"), this);
    importButton_->setDefault(true);
    connect(importButton_, &QPushButton::clicked, sheet_, &CardImportSheet::startImport);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);
}

void CardImportSheetView::fillCardMenu() {
    cardMenu_->clear();
    for (const QString& card : sheet_->cards()) {
        // fileName() is empty for a path that ends in a slash, such as "/", and the whole path is
        // shown then; "/media/card" shows as "card".
        const QString name = QFileInfo(card).fileName().isEmpty() ? card : QFileInfo(card).fileName();
        // The path is captured by value, so the action keeps its card even if the sheet's list is
        // replaced while the menu is open.
        cardMenu_->addAction(name, sheet_, [this, card] { sheet_->chooseSource(card); });
    }
    if (!sheet_->cards().isEmpty()) cardMenu_->addSeparator();
    cardMenu_->addAction(tr("Another Folder\u2026"), sheet_, &CardImportSheet::chooseAnotherFolder);
}

// Only reads from the sheet, so it can run at any time and any number of times with the same
// result.
void CardImportSheetView::refresh() {
    const CardImportSheet& s = *sheet_;
    sourceText_->setFullText(s.sourceText());
    Theme::setTextColour(sourceText_, s.source() ? Theme::text() : Theme::secondaryText());

    const auto choices = s.dayChoices();
    daysSection_->setVisible(!choices.empty());
    // refresh runs for every kind of change, so the picker is rebuilt only when its choices really
    // differ.
    if (choices != dayChoices_) {
        const QSignalBlocker blocker(dayPicker_);
        dayPicker_->clear();
        for (size_t i = 0; i < choices.size(); ++i) {
            // The last choice is the one for every day; the separator sets it apart from the
            // single days.
            if (i + 1 == choices.size()) dayPicker_->insertSeparator(dayPicker_->count());
            dayPicker_->addItem(choices[i].text, choices[i].day);
        }
        dayChoices_ = choices;
    }
    {
        const QSignalBlocker blocker(dayPicker_);
        // The row is found by its day, not by a position, because the separator shifts the rows.
        // Without a match the index is -1 and the selection stays.
        const int index = dayPicker_->findData(s.chosenDay());
        if (index >= 0) dayPicker_->setCurrentIndex(index);
    }
    daysCaption_->setText(s.daysCaption());

    parentText_->setFullText(s.parentLabel());
    setTextIfChanged(folderName_, s.folderName());
    {
        // setChecked emits toggled, which is connected to setRename; the blocker keeps refresh
        // from calling the setter. The second copy's box below needs the same.
        const QSignalBlocker blocker(rename_);
        rename_->setChecked(s.rename());
    }
    prefixRow_->setVisible(s.rename());
    setTextIfChanged(prefix_, s.prefix());
    renameCaption_->setText(s.renameCaption());
    {
        const QSignalBlocker blocker(backupOn_);
        backupOn_->setChecked(s.backupOn());
    }
    backupRow_->setVisible(s.backupOn());
    backupText_->setFullText(s.backupLabel());
    Theme::setTextColour(backupText_, s.backupPath().isEmpty() ? Theme::secondaryText() : Theme::text());

    progressRow_->setVisible(s.working());
    // A total of 0 becomes 1, because QProgressBar shows a range of 0 to 0 as a moving busy bar.
    // The range goes first, since a value outside the current range is ignored; both are held to
    // what an int can carry.
    progress_->setRange(0, int(std::clamp<qint64>(s.total() < 1 ? 1 : s.total(), 1, INT_MAX)));
    progress_->setValue(int(std::clamp<qint64>(s.done(), 0, INT_MAX)));
    progressLabel_->setText(s.progressLabel());
    message_->setVisible(s.message().has_value());
    message_->setText(s.message().value_or(QString()));

    cancelButton_->setText(s.working() ? tr("Stop") : tr("Cancel"));
    importButton_->setEnabled(s.canImport());
}

// QDialog sends Esc here. Returning without the base call keeps the dialog open, so the outcome of
// the stopped import can still be shown in it.
void CardImportSheetView::reject() {
    // Esc and Cancel: while an import runs, they stop it.
    if (sheet_->working()) {
        sheet_->stopOrCancel();
        return;
    }
    QDialog::reject();
}

void CardImportSheetView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once. open() may choose a source, so it runs for the first
    // showing only and later ones keep the user's choice.
    if (!shown_) {
        shown_ = true;
        sheet_->open();
    }
}

// Does not call QDialog::closeEvent, because that goes through reject, which keeps the dialog open
// while an import runs. done() is called directly instead and still emits finished, so the model's
// flag is cleared. The import is abandoned before that, while the sheet is still there to be told.
void CardImportSheetView::closeEvent(QCloseEvent* event) {
    // Closing the window is a stop whose outcome nobody is left to read.
    if (sheet_->working()) sheet_->abandon();
    event->accept();
    QDialog::done(QDialog::Rejected);
}

} // namespace lumivale
