#include "sheets/LightroomSheetView.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "sheets/LightroomSheet.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace lumivale {

namespace {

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
    if (path.isEmpty()) return std::nullopt;
    return path;
}

} // namespace

LightroomSheetView::LightroomSheetView(AppModel& model, QWidget* parent)
    : LightroomSheetView(new LightroomSheet(model, {[this] { return pickCatalog(this); }, std::nullopt}), parent) {}

LightroomSheetView::LightroomSheetView(LightroomSheet* sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
    sheet_->setParent(this);
    setWindowTitle(tr("Move over from Lightroom"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    build();
    connect(sheet_, &LightroomSheet::changed, this, &LightroomSheetView::refresh);
    refresh();
}

void LightroomSheetView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);

    layout->addWidget(textLabel(tr("Move over from Lightroom"), Theme::titleFont()));
    layout->addWidget(textLabel(tr("Brings your edits, stars, flags, color labels, keywords, collections and presets. "
                                   "Nothing in Lightroom is changed, and edits you've already made in Lumivale are "
                                   "never replaced."),
                                Theme::calloutFont(), Theme::secondaryText()));

    struct Action {
        const char* symbol;
        QString title;
        QLabel* explanation;
        QString button;
        void (LightroomSheet::*run)();
    };
    savedEditsText_ = textLabel({}, Theme::calloutFont(), Theme::secondaryText());
    presetsText_ = textLabel({}, Theme::calloutFont(), Theme::secondaryText());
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
        auto* button = new QPushButton(action.button);
        button->setAutoDefault(false);
        QFont small = Theme::calloutFont();
        button->setFont(small);
        connect(button, &QPushButton::clicked, sheet_, action.run);
        column->addSpacing(2);
        column->addWidget(button, 0, Qt::AlignLeft);
        actions_ << button;
        row->addLayout(column, 1);
        layout->addLayout(row);
    }

    workingRow_ = new QWidget;
    auto* working = new QHBoxLayout(workingRow_);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(8);
    auto* spinner = new QProgressBar;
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
    reportBox_->setObjectName(QStringLiteral("reportBox"));
    reportBox_->setAttribute(Qt::WA_StyledBackground);
    reportBox_->setStyleSheet(QStringLiteral("#reportBox { background: rgba(255, 255, 255, 15); border-radius: 8px; }"));
    auto* box = new QVBoxLayout(reportBox_);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(3);
    reportLines_ = new QVBoxLayout;
    reportLines_->setSpacing(3);
    box->addLayout(reportLines_);
    box->addSpacing(3);
    QFont caption = Theme::calloutFont();
    caption.setPixelSize(caption.pixelSize() - 1);
    box->addWidget(textLabel(LightroomSheet::reportNote(), caption, Theme::secondaryText()));
    layout->addWidget(reportBox_);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* done = new QPushButton(tr("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    layout->addLayout(bottom);
}

void LightroomSheetView::refresh() {
    const bool working = sheet_->working().has_value();
    for (int i = 0; i < actions_.size(); ++i)
        actions_[i]->setEnabled(!working && !(i == 2 && (sheet_->importingPresets() || !sheet_->presetCount())));
    savedEditsText_->setText(sheet_->savedEditsExplanation());
    presetsText_->setText(sheet_->presetsExplanation());
    presetsText_->setVisible(!presetsText_->text().isEmpty());

    workingRow_->setVisible(working);
    workingText_->setText(sheet_->working().value_or(QString()));
    errorText_->setVisible(sheet_->error().has_value());
    errorText_->setText(sheet_->error().value_or(QString()));

    while (QLayoutItem* item = reportLines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (const auto& report = sheet_->report()) {
        for (const QString& line : LightroomSheet::reportText(*report))
            reportLines_->addWidget(textLabel(line, Theme::calloutFont()));
    }
    reportBox_->setVisible(sheet_->report().has_value());
    // The width is fixed; the height follows the wrapped lines.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

} // namespace lumivale
