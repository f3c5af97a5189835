/*
 * Lists the model's presets as rows of buttons and marks those the current recipe matches. Model
 * signals schedule refresh(), which rebuilds the rows if the model's list differs from shown_, the
 * copy they were made from, and then sets the marks. shown_ and rows_ run in parallel, so an index
 * into one fits the other. Clicks go through the static functions, which SettingsBar calls too;
 * they change the model or the preset store and leave the rows to the next refresh.
 */
#include "panel/PresetsTab.h"

#include "catalog/PresetStore.h"
#include "controls/Icons.h"
#include "controls/MarkedRow.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/PartsChoice.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace lumivale {

namespace {
// Name of the dynamic property that keeps the whole preset name, because the button's own text may
// be the shortened one.
const char* const fullNameKey = "fullName";
} // namespace

void PresetsTab::applyPreset(AppModel& model, const Preset& preset) {
    model.applyPartToSelection(model.targetPhotos(), preset.parts, preset.recipe);
}

// The preset is deleted by its name. The model then gets the list as read back from the store, so
// it follows what is stored and not what was asked for.
void PresetsTab::deletePreset(AppModel& model, const Preset& preset) {
    PresetStore::deletePreset(preset.name);
    model.setPresets(PresetStore::loadAll());
}

void PresetsTab::openSaveSheet(AppModel& model) { model.setShowSavePreset(true); }

// Geometry is not looked at here, while VersionsHistoryTab::canSaveVersion() also accepts a recipe
// whose one change is its geometry.
bool PresetsTab::canSavePreset(const EditRecipe& recipe) { return recipe.hasAdjustments(); }

QString PresetsTab::helpText(const Preset& preset) {
    if (!preset.parts) return QStringLiteral("Apply this preset");
    return QStringLiteral("Apply this preset. It changes only: ") + PartsChoice::partsList(*preset.parts);
}

PresetsTab::PresetsTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Presets"), this);
    title->setFont(Theme::headlineFont());
    layout->addWidget(title);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    layout->addLayout(list_);
    save_ = new QPushButton(QStringLiteral("Save Current as Preset…"), this);
    save_->setAutoDefault(false);
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(0, 4, 0, 0);
    saveRow->addWidget(save_);
    saveRow->addStretch(1);
    layout->addLayout(saveRow);
    connect(save_, &QPushButton::clicked, this, [this] { openSaveSheet(model_); });
    auto* note = new QLabel(QStringLiteral("A preset carries the adjustments, or just the ones you choose when saving "
                                           "it. Never the crop or healing."),
                            this);
    note->setWordWrap(true);
    note->setFont(Theme::captionFont());
    Theme::setTextColour(note, Theme::tertiaryText());
    layout->addWidget(note);
    layout->addStretch(1);

    const auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::presetsChanged, this, schedule);
    connect(&model_, &AppModel::recipesChanged, this, schedule);
    connect(&model_, &AppModel::selectedIDChanged, this, schedule);
    refresh();
}

PresetsTab::~PresetsTab() = default;

void PresetsTab::refresh() {
    // built_ makes the first call build even if the model has no presets and both lists are equal.
    // The marks come second, since they belong on the rows that a rebuild has just made.
    if (!built_ || shown_ != model_.presets()) rebuild();
    updateMarks();
}

void PresetsTab::updateMarks() {
    const EditRecipe current = model_.currentRecipe();
    // Compares with shown_ and not with the model's list, which may already have changed while a
    // rebuild is still waiting; its indexes might then not fit the rows.
    for (qsizetype i = 0; i < rows_.size(); ++i) rows_[i]->setMarked(shown_.at(i).matches(current));
    save_->setEnabled(canSavePreset(current));
}

void PresetsTab::rebuild() {
    built_ = true;
    shown_ = model_.presets();
    // A rebuild can follow from a click in one of these rows, so they are hidden now and deleted
    // from the event loop. rows_ is emptied right away so that no later call reaches them.
    for (MarkedRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // Read only: a detached copy would turn refresh()'s test of the list into a compare of every preset.
    for (const Preset& preset : std::as_const(shown_)) {
        auto* row = new MarkedRow(8, 6, QColor(255, 255, 255, 10), this);
        auto* apply = new QPushButton(preset.name, row);
        apply->setObjectName(QStringLiteral("apply"));
        apply->setFlat(true);
        apply->setAutoDefault(false);
        apply->setFont(Theme::calloutFont());
        apply->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; }"));
        // The name on one line, shortened with an ellipsis where the column is too narrow for it: a long
        // name must not widen the panel.
        apply->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        apply->setProperty(fullNameKey, preset.name);
        apply->installEventFilter(this);
        apply->setToolTip(helpText(preset));
        row->row()->addWidget(apply, 1);
        // The lambda copies the preset, because the reference points into shown_, which the next
        // rebuild replaces.
        connect(apply, &QPushButton::clicked, this, [this, preset] { applyPreset(model_, preset); });
        if (!preset.builtIn) {
            auto* trash = new QPushButton(row);
            trash->setObjectName(QStringLiteral("delete"));
            trash->setFlat(true);
            trash->setAutoDefault(false);
            trash->setIcon(Icons::symbol(QStringLiteral("trash")));
            trash->setToolTip(QStringLiteral("Delete this preset"));
            row->row()->addWidget(trash);
            connect(trash, &QPushButton::clicked, this, [this, preset] { deletePreset(model_, preset); });
        }
        list_->addWidget(row);
        rows_.append(row);
    }
}

bool PresetsTab::eventFilter(QObject* watched, QEvent* event) {
    // Every event of every row passes here: the type is the cheap test.
    if (event->type() == QEvent::Resize) {
        if (auto* apply = qobject_cast<QPushButton*>(watched)) {
            const QString name = apply->property(fullNameKey).toString();
            // Starts from the stored full name, so a wider column brings back what a narrow one
            // cut off. The button's width policy ignores its text, so the new text does not ask
            // for another width and set off more resizing.
            apply->setText(apply->fontMetrics().elidedText(name, Qt::ElideRight, apply->contentsRect().width()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The row counts from 0 and must not be negative; past the last row the result is null.
QPushButton* PresetsTab::applyButton(qsizetype row) const {
    return row < rows_.size() ? rows_[row]->findChild<QPushButton*>(QStringLiteral("apply")) : nullptr;
}

// Also null for a built-in preset, whose row is made without a delete button.
QPushButton* PresetsTab::deleteButton(qsizetype row) const {
    return row < rows_.size() ? rows_[row]->findChild<QPushButton*>(QStringLiteral("delete")) : nullptr;
}

} // namespace lumivale
