/*
 * Builds the dialog once and then redraws it from the LightroomSheet it shows. build() makes the
 * fixed widgets and connects their buttons straight to the sheet's actions; the sheet's changed()
 * signal leads back to refresh(), which sets texts, visibility and enabled states and rebuilds the
 * root rows and report lines. No progress or result of an import is kept here. build() has to run
 * before the first refresh(), which uses the widgets it makes, and refresh() ends with fitHeight()
 * because its texts decide how tall the dialog must be.
 */
#include "sheets/LightroomSheetView.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "sheets/LightroomSheet.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// The label is made without a parent and gets one from the layout it is added to. Word wrap makes
// its height depend on its width, which fitHeight() has to take into account.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour = Theme::text()) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // paths and names from outside must never render as markup
    label->setWordWrap(true);
    label->setFont(font);
    Theme::setTextColour(label, colour);
    return label;
}

std::optional<QString> pickCatalog(QWidget* parent) {
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = QFileDialog::getOpenFileName(parent, LightroomSheet::catalogPanelMessage(), start,
                                                      QObject::tr("Lightroom Classic catalogs (*.lrcat)"));
    // A cancelled dialog returns an empty string; as nullopt it can't be mistaken for a path.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> pickFolder(QWidget* parent, const QString& message, const QString& start) {
    const QString path = QFileDialog::getExistingDirectory(parent, message, start);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// A box on a faint rounded rectangle, with its layout inset by 10 points.
QVBoxLayout* roundedBox(QWidget* box, const QString& name, int spacing) {
    // The style rule selects by this object name, so the background and the rounded corners stay
    // on the box and don't spread to the labels and buttons inside it. The name must be unique
    // within the dialog. An alpha of 15 out of 255 is about 6 percent white.
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: rgba(255, 255, 255, 15); border-radius: 8px; }").arg(name));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton* smallButton(const QString& text) {
    auto* button = new QPushButton(text);
    // Push buttons in a QDialog are auto-default: with the focus on one of them, Return would
    // press it instead of Done.
    button->setAutoDefault(false);
    button->setFont(Theme::calloutFont());
    return button;
}

} // namespace

// Both lambdas capture this before the dialog is constructed, so the pickers may not be called
// until the constructors have finished. The sheet starts without a parent; the constructor
// delegated to takes it over.
LightroomSheetView::LightroomSheetView(AppModel& model, QWidget* parent)
    : LightroomSheetView(
          new LightroomSheet(model, {[this] { return pickCatalog(this); }, std::nullopt,
                                     [this](const QString& message, const QString& start) {
                                         return pickFolder(this, message, start);
                                     }}),
          parent) {}

LightroomSheetView::LightroomSheetView(LightroomSheet* sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
    // The dialog owns the sheet from here on, also one passed in by a caller, and deletes it as
    // its child.
    sheet_->setParent(this);
    setWindowTitle(tr("Move over from Lightroom"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    build();
    connect(sheet_, &LightroomSheet::changed, this, &LightroomSheetView::refresh);
    // A changed() sent before the connection above reached nobody, so the current state is drawn
    // once by hand.
    refresh();
}

void LightroomSheetView::build() {
    // Everything but Done scrolls: a long report, or many roots, never needs more than the screen.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long lines wrap instead of running off to
    // the side, where no scroll bar would reach them.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    // Neither the content nor the viewport fills its background, so the dialog's own shows
    // through.
    content_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(22, 22, 22, 6);
    layout->setSpacing(16);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_, 1);

    layout->addWidget(textLabel(tr("Move over from Lightroom"), Theme::titleFont()));
    layout->addWidget(textLabel(tr("Brings your edits, stars, flags, color labels, keywords, collections and presets. "
                                   "Nothing in Lightroom is changed, and edits you've already made in Lumivale are "
                                   "never replaced."),
                                Theme::calloutFont(), Theme::secondaryText()));

    // One row of the list: run is the sheet's method that the button calls. The explanation is a
    // ready label because two of them are also kept as members, whose texts refresh() sets.
    struct Action {
        const char* symbol;
        QString title;
        QLabel* explanation;
        QString button;
        void (LightroomSheet::*run)();
    };
    savedEditsText_ = textLabel({}, Theme::calloutFont(), Theme::secondaryText());
    presetsText_ = textLabel({}, Theme::calloutFont(), Theme::secondaryText());
    // The order matters: it becomes the order of actions_, where refresh() treats index 2 as the
    // presets row.
    const Action rows[] = {
        {"books.vertical", tr("A Lightroom Classic catalog"),
         textLabel(tr("Choose the catalog file (it ends in .lrcat, usually in Pictures/Lightroom). Its folders are "
                      "opened here and everything comes with them."),
                   Theme::calloutFont(), Theme::secondaryText()),
         tr("Choose Catalog…"), &LightroomSheet::chooseCatalog},
        {"doc.badge.gearshape", tr("Edits saved with the photos"), savedEditsText_, tr("Read Saved Edits"),
         &LightroomSheet::readSavedEdits},
        {"wand.and.stars", tr("Presets"), presetsText_, tr("Import Presets"), &LightroomSheet::importPresets},
    };
    for (const Action& action : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new QLabel;
        icon->setFixedWidth(26);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        icon->setPixmap(Icons::symbol(QString::fromLatin1(action.symbol), Theme::secondaryText())
                            .pixmap(20, 20, QIcon::Normal, QIcon::On));
        row->addWidget(icon, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(textLabel(action.title, Theme::headlineFont()));
        column->addWidget(action.explanation);
        auto* button = smallButton(action.button);
        connect(button, &QPushButton::clicked, sheet_, action.run);
        column->addSpacing(2);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addWidget(button);
        if (action.run == &LightroomSheet::importPresets) {
            // Lightroom keeps its presets on another computer: they are read from a folder chosen here.
            presetFolderButton_ = smallButton(tr("Choose Folder…"));
            connect(presetFolderButton_, &QPushButton::clicked, sheet_, &LightroomSheet::choosePresetFolder);
            buttons->addWidget(presetFolderButton_);
        }
        buttons->addStretch();
        column->addLayout(buttons);
        // The folder button isn't added here, since refresh() enables it by a different rule than
        // the three main buttons.
        actions_ << button;
        row->addLayout(column, 1);
        layout->addLayout(row);
    }

    // The catalog's roots not found here, asked about before the import.
    rootsBox_ = new QWidget;
    auto* roots = roundedBox(rootsBox_, QStringLiteral("rootsBox"), 8);
    roots->addWidget(
        textLabel(tr("Some folders of the catalog aren't where Lightroom had them, or would open far more than "
                     "your photos. Show where they are now, or skip them; their photos are then left out."),
                  Theme::calloutFont(), Theme::secondaryText()));
    // Left empty here; refresh() fills it with a row for each missing root, between the
    // introduction and the Import button.
    rootRows_ = new QVBoxLayout;
    rootRows_->setSpacing(10);
    roots->addLayout(rootRows_);
    auto* importRow = new QHBoxLayout;
    importRow->addStretch();
    importRootsButton_ = smallButton(tr("Import"));
    connect(importRootsButton_, &QPushButton::clicked, sheet_, &LightroomSheet::importWithRoots);
    importRow->addWidget(importRootsButton_);
    roots->addLayout(importRow);
    layout->addWidget(rootsBox_);

    workingRow_ = new QWidget;
    auto* working = new QHBoxLayout(workingRow_);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(8);
    auto* spinner = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as there is no progress figure to show.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 8);
    working->addWidget(spinner, 0, Qt::AlignVCenter);
    workingText_ = textLabel({}, Theme::calloutFont());
    working->addWidget(workingText_, 1);
    layout->addWidget(workingRow_);

    errorText_ = textLabel({}, Theme::calloutFont(), Theme::destructive());
    layout->addWidget(errorText_);

    reportBox_ = new QWidget;
    auto* box = roundedBox(reportBox_, QStringLiteral("reportBox"), 3);
    reportLines_ = new QVBoxLayout;
    reportLines_->setSpacing(3);
    box->addLayout(reportLines_);
    box->addSpacing(3);
    QFont caption = Theme::calloutFont();
    // This relies on calloutFont() having its size set in pixels: pixelSize() is -1 for a font set
    // in points.
    caption.setPixelSize(caption.pixelSize() - 1);
    box->addWidget(textLabel(LightroomSheet::reportNote(), caption, Theme::secondaryText()));
    layout->addWidget(reportBox_);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(22, 10, 22, 22);
    bottom->addStretch();
    auto* done = new QPushButton(tr("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    // This row must stay the second item of the outer layout, because fitHeight() reads the height
    // of item 1 as that of the bottom row.
    outer->addLayout(bottom);
}

void LightroomSheetView::fitHeight() {
    // The width is fixed; the height follows the wrapped lines, up to what the screen has room for.
    content_->layout()->activate();
    // The outer margins are 0, so the content is as wide as the dialog: 560, of which the side
    // margins of 22 leave 516 for the rows.
    const int contentHeight = content_->layout()->totalHeightForWidth(width());
    const int bottomHeight = layout()->itemAt(1)->sizeHint().height();
    // Stands for no limit when no screen is known.
    int room = 100000;
    if (const QScreen* shown = (parentWidget() ? parentWidget()->screen() : screen()))
        room = shown->availableGeometry().height() * 9 / 10;
    // With 1000 available, room is 900: content of 700 and a bottom row of 60 give 760, while
    // content of 1200 is held at 900 and scrolls. The minimum of 200 is applied last and wins over
    // a smaller room.
    setFixedHeight(std::max(200, std::min(contentHeight + bottomHeight, room)));
}

void LightroomSheetView::refresh() {
    const bool working = sheet_->working().has_value();
    // All three buttons are off while work runs. The presets button also waits for the count:
    // nullopt means not counted yet, whereas a count of 0 has a value and enables it.
    for (int i = 0; i < actions_.size(); ++i)
        actions_[i]->setEnabled(!working && !(i == 2 && (sheet_->importingPresets() || !sheet_->presetCount())));
    savedEditsText_->setText(sheet_->savedEditsExplanation());
    presetsText_->setText(sheet_->presetsExplanation());
    presetsText_->setVisible(!presetsText_->text().isEmpty());

    // Doesn't wait for the preset count, so another folder can be chosen while the presets are
    // still being counted.
    presetFolderButton_->setEnabled(!working && !sheet_->importingPresets());

    // Later: the button that asked for this refresh may be in a row.
    while (QLayoutItem* item = rootRows_->takeAt(0)) {
        // deleteLater() leaves the old row a child of rootsBox_ until the event loop runs, so it
        // is hidden at once to keep it from showing among the new rows.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt() hands the layout item to the caller; deleting it doesn't delete the widget.
        delete item;
    }
    const auto& missing = sheet_->missingRoots();
    // The index i is the position in missingRoots(), which chooseRoot() and skipRoot() take, and
    // not MissingRoot::place. The buttons capture it by value, and the rows are rebuilt on each
    // refresh to keep it in step with the list.
    for (int i = 0; i < int(missing.size()); ++i) {
        const LightroomSheet::MissingRoot& root = missing[size_t(i)];
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(textLabel(LightroomSheet::rootQuestion(root), Theme::headlineFont()));
        text->addWidget(
            textLabel(LightroomSheet::rootDetail(root), Theme::calloutFont(), Theme::secondaryText()));
        // A chosen folder takes precedence over a skip, and both over the note on a too-wide
        // folder. That note is empty for an ordinary unanswered root, which then gets no answer
        // line.
        const QString answer = root.chosen    ? tr("Now: ") + *root.chosen
                               : root.skipped ? tr("Skipped: its photos are left out.")
                                              : LightroomSheet::wideFolderNote(root, QDir::homePath());
        if (!answer.isEmpty()) text->addWidget(textLabel(answer, Theme::calloutFont()));
        if (const QString warning = LightroomSheet::chosenFolderWarning(root); !warning.isEmpty())
            text->addWidget(textLabel(warning, Theme::calloutFont(), Theme::destructive()));
        rowLayout->addLayout(text, 1);
        auto* choose = smallButton(tr("Choose…"));
        connect(choose, &QPushButton::clicked, sheet_, [this, i] { sheet_->chooseRoot(i); });
        auto* skip = smallButton(tr("Skip"));
        // Choose… stays enabled on a skipped root, so a folder can still be asked for.
        skip->setEnabled(!root.skipped);
        connect(skip, &QPushButton::clicked, sheet_, [this, i] { sheet_->skipRoot(i); });
        rowLayout->addWidget(choose, 0, Qt::AlignTop);
        rowLayout->addWidget(skip, 0, Qt::AlignTop);
        rootRows_->addWidget(row);
        row->show(); // now, not when the layout gets to it: the sheet's height below counts it
    }
    rootsBox_->setVisible(!missing.empty());
    // Unanswered roots don't hold the import back: importWithRoots() counts them as missing.
    importRootsButton_->setEnabled(!working);

    workingRow_->setVisible(working);
    workingText_->setText(sheet_->working().value_or(QString()));
    errorText_->setVisible(sheet_->error().has_value());
    errorText_->setText(sheet_->error().value_or(QString()));

    while (QLayoutItem* item = reportLines_->takeAt(0)) {
        // Deleted at once, unlike the root rows: these are plain labels with no button whose click
        // could still be in progress.
        delete item->widget();
        delete item;
    }
    if (const auto& report = sheet_->report()) {
        for (const QString& line : LightroomSheet::reportText(*report))
            reportLines_->addWidget(textLabel(line, Theme::calloutFont()));
    }
    reportBox_->setVisible(sheet_->report().has_value());
    // Comes last because it measures the texts and visibility set above.
    fitHeight();
}

} // namespace lumivale
