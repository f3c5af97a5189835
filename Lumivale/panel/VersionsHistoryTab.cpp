/*
 * Shows the versions stored in the current recipe and the steps of its edit history, in two
 * sections that can be closed. Each section gets its content from a callback, and the pointers
 * into it go back to null when it is destroyed, so refresh() fills only the lists that exist.
 * versionRows() and stepRows() turn the model's data into plain rows, which are compared with
 * those last shown to skip needless work. Version rows are made anew on a change; history rows are
 * reused and look up their step when clicked.
 */
#include "panel/VersionsHistoryTab.h"

#include "controls/Icons.h"
#include "controls/MarkedRow.h"
#include "controls/PanelSection.h"
#include "controls/Theme.h"
#include "model/Settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lumivale {

namespace {

// The titles are also part of the settings keys: the open state of Versions is stored as
// "panel.Versions". A changed title would lose the remembered state.
const QString versionsTitle = QStringLiteral("Versions");
const QString historyTitle = QStringLiteral("History");

QString openKey(const QString& title) { return QStringLiteral("panel.") + title; }

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this the label would guess whether the text is rich text and could take a character
    // such as < for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::captionFont());
    Theme::setTextColour(label, Theme::tertiaryText());
    return label;
}

// A flat button whose label fills the row, left-aligned on one line.
QPushButton* rowButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; }"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFont(Theme::calloutFont());
    return button;
}

void clear(QVBoxLayout* layout) {
    // takeAt() hands over the layout item but leaves the widget with its parent, so each is
    // removed separately. The widget is deleted from the event loop, which lets a click handler of
    // one of its buttons return first.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

QList<VersionsHistoryTab::VersionRow> VersionsHistoryTab::versionRows(const std::vector<Snapshot>& versions,
                                                                      const EditRecipe& current) {
    // The recipe carries its own list of versions, which is dropped before comparing. Otherwise
    // saving a version would by itself make the recipe differ from the one just saved.
    const EditRecipe now = current.withoutSnapshots();
    QList<VersionRow> rows;
    rows.reserve(qsizetype(versions.size()));
    for (const Snapshot& version : versions) rows.append({version.id, version.name, version.recipe == now});
    return rows;
}

QList<VersionsHistoryTab::StepRow> VersionsHistoryTab::stepRows(const QList<AppModel::HistoryEntry>& entries,
                                                                const EditRecipe& current) {
    const EditRecipe now = current.withoutSnapshots();
    QList<StepRow> rows;
    // Walks from the last entry back to the first and stops early at shownSteps rows, so the
    // oldest are the ones left out. Three entries give the numbers 2, 1, 0. The number is the
    // place in entries, which a click needs to find the recipe. Steps with equal recipes are all
    // marked, and each entry must have a recipe, as it is dereferenced here.
    for (qsizetype i = entries.size() - 1; i >= 0 && rows.size() < shownSteps; --i)
        rows.append({i, entries[i].label, *entries[i].recipe == now});
    return rows;
}

// Changed geometry is enough by itself, so a photo that is only cropped can have versions.
bool VersionsHistoryTab::canSaveVersion(const EditRecipe& recipe) {
    return recipe.hasAdjustments() || !recipe.geometry.isIdentity();
}

VersionsHistoryTab::VersionsHistoryTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    Settings& settings = model_.settings();
    versions_ = new PanelSection(versionsTitle, [this] { return buildVersions(); },
                                 settings.boolValue(openKey(versionsTitle)).value_or(true), this);
    history_ = new PanelSection(historyTitle, [this] { return buildHistory(); },
                                settings.boolValue(openKey(historyTitle)).value_or(true), this);
    for (PanelSection* section : {versions_, history_}) {
        // The title is captured by value, because the loop variable is gone when the section is
        // toggled.
        section->onToggle = [this, title = section->title()](bool open) {
            model_.settings().setValue(openKey(title), open);
        };
        layout->addWidget(section);
    }
    layout->addStretch(1);
    const auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::recipesChanged, this, schedule);
    connect(&model_, &AppModel::selectedIDChanged, this, schedule);
    connect(&model_, &AppModel::historyVersionChanged, this, schedule);
    refresh();
}

VersionsHistoryTab::~VersionsHistoryTab() {
    // The contents tell this tab they are gone: while it still is a whole tab.
    delete versions_;
    delete history_;
}

QWidget* VersionsHistoryTab::buildVersions() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    save_ = new QPushButton(QStringLiteral("Save This Version"), content);
    save_->setAutoDefault(false);
    connect(save_, &QPushButton::clicked, this, [this] { model_.saveVersion(); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(save_);
    saveRow->addStretch(1);
    column->addLayout(saveRow);
    versionList_ = new QVBoxLayout;
    versionList_->setSpacing(4);
    column->addLayout(versionList_);
    versionsNote_ = note(QStringLiteral("Save a version, keep editing, and click it to come back."), content);
    column->addWidget(versionsNote_);
    // The new list has no rows although versionRows_ may still match the recipe, so fillVersions()
    // must not take its early return.
    versionsBuilt_ = false;
    // The content can go while the tab lives on. The null pointers then tell refresh() and
    // versionButtons() that there is no list.
    connect(content, &QObject::destroyed, this, [this] {
        save_ = nullptr;
        versionsNote_ = nullptr;
        versionList_ = nullptr;
    });
    // Building the content raises none of the model signals this tab listens to, so it asks for a
    // refresh itself. Queued, the request runs after the content has been returned to the section.
    QMetaObject::invokeMethod(this, [this] { later_.schedule(); }, Qt::QueuedConnection);
    return content;
}

QWidget* VersionsHistoryTab::buildHistory() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    stepList_ = new QVBoxLayout;
    stepList_->setSpacing(2);
    column->addLayout(stepList_);
    column->addWidget(note(QStringLiteral("The last 40 steps are kept with the photo. Save a version to name one."),
                           content));
    // As in buildVersions(): the list starts empty, so equal steps must not stop the first fill.
    historyBuilt_ = false;
    connect(content, &QObject::destroyed, this, [this] { stepList_ = nullptr; });
    QMetaObject::invokeMethod(this, [this] { later_.schedule(); }, Qt::QueuedConnection);
    return content;
}

void VersionsHistoryTab::refresh() {
    if (versionList_) fillVersions();
    if (stepList_) fillHistory();
}

void VersionsHistoryTab::fillVersions() {
    const EditRecipe current = model_.currentRecipe();
    // Set ahead of the early return, because it can change while the rows do not: a first
    // adjustment may make saving possible without touching a version's name or mark.
    save_->setEnabled(model_.selectedID() && canSaveVersion(current));
    QList<VersionRow> rows = versionRows(current.snapshots, current);
    versionsNote_->setVisible(rows.isEmpty());
    // The mark is part of a row, so an edit that moves away from a saved version makes the list
    // anew to take its mark off.
    if (versionsBuilt_ && rows == versionRows_) return;
    versionsBuilt_ = true;
    versionRows_ = rows;
    snapshots_ = current.snapshots;
    clear(versionList_);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto* row = new MarkedRow(8, 5, QColor(255, 255, 255, 10));
        row->setMarked(rows[i].marked);
        auto* go = rowButton(rows[i].name, row);
        go->setObjectName(QStringLiteral("version"));
        go->setToolTip(QStringLiteral("Go back to this version"));
        auto* trash = new QPushButton(row);
        trash->setObjectName(QStringLiteral("deleteVersion"));
        trash->setFlat(true);
        trash->setAutoDefault(false);
        trash->setIcon(Icons::symbol(QStringLiteral("trash")));
        trash->setToolTip(QStringLiteral("Delete this version"));
        row->row()->addWidget(go, 1);
        row->row()->addWidget(trash);
        // snapshots_ has the order of rows, so i fits both. The handler gets a copy and does not
        // depend on snapshots_, which a later fill replaces.
        const Snapshot version = snapshots_[size_t(i)];
        connect(go, &QPushButton::clicked, this, [this, version] { model_.restoreVersion(version); });
        connect(trash, &QPushButton::clicked, this, [this, id = version.id] { model_.deleteVersion(id); });
        versionList_->addWidget(row);
    }
}

void VersionsHistoryTab::fillHistory() {
    // Stored ahead of the early return: the click handlers take their recipes out of entries_, so
    // it has to be current even when numbers, labels and marks come out the same.
    entries_ = model_.historyEntries();
    QList<StepRow> rows = stepRows(entries_, model_.currentRecipe());
    if (historyBuilt_ && rows == steps_) return;
    historyBuilt_ = true;
    steps_ = rows;
    // The rows stay and take the new texts and marks: a new step moves every label down one row, and making
    // the rows anew costs many times more than that.
    while (stepList_->count() > rows.size()) {
        QLayoutItem* item = stepList_->takeAt(stepList_->count() - 1);
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (qsizetype i = stepList_->count(); i < rows.size(); ++i) {
        auto* row = new MarkedRow(8, 3, QColor(0, 0, 0, 0));
        auto* go = rowButton(rows[i].label, row);
        go->setObjectName(QStringLiteral("step"));
        row->row()->addWidget(go, 1);
        // The handler holds the row's position and not a step, as a reused row shows other steps
        // over time. With five entries row 0 stands for entry 4, and after one more step for entry
        // 5. The two tests make a click do nothing when its position or number is past the end.
        connect(go, &QPushButton::clicked, this, [this, i] {
            if (i >= steps_.size()) return;
            const qsizetype number = steps_[i].number;
            if (number < entries_.size()) model_.replaceRecipe(*entries_[number].recipe);
        });
        stepList_->addWidget(row);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Only MarkedRow widgets are put into this layout, which the cast relies on.
        auto* row = static_cast<MarkedRow*>(stepList_->itemAt(int(i))->widget());
        row->setMarked(rows[i].marked);
        auto* go = row->findChild<QPushButton*>(QStringLiteral("step"));
        // An unchanged label is left alone to spare the button a needless update.
        if (go->text() != rows[i].label) go->setText(rows[i].label);
    }
}

// Walks the layout instead of searching the content, since rows taken out by clear() remain
// children until the event loop deletes them. The result is empty while the section has no
// content.
QList<QPushButton*> VersionsHistoryTab::versionButtons() const {
    QList<QPushButton*> buttons;
    if (!versionList_) return buttons;
    for (int i = 0; i < versionList_->count(); ++i)
        if (QWidget* row = versionList_->itemAt(i)->widget())
            buttons.append(row->findChild<QPushButton*>(QStringLiteral("version")));
    return buttons;
}

// Has the order of versionButtons(), so one index means the same version in both lists.
QList<QPushButton*> VersionsHistoryTab::versionDeleteButtons() const {
    QList<QPushButton*> buttons;
    if (!versionList_) return buttons;
    for (int i = 0; i < versionList_->count(); ++i)
        if (QWidget* row = versionList_->itemAt(i)->widget())
            buttons.append(row->findChild<QPushButton*>(QStringLiteral("deleteVersion")));
    return buttons;
}

// In the order shown, so index 0 is the button of steps_[0], the last history entry.
QList<QPushButton*> VersionsHistoryTab::stepButtons() const {
    QList<QPushButton*> buttons;
    if (!stepList_) return buttons;
    for (int i = 0; i < stepList_->count(); ++i)
        if (QWidget* row = stepList_->itemAt(i)->widget())
            buttons.append(row->findChild<QPushButton*>(QStringLiteral("step")));
    return buttons;
}

} // namespace lumivale
