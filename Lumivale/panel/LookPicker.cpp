/*
 * Shows the current recipe's look in a combo box and writes a picked one back through the model. A
 * pick goes out through choose, while recipe and selection changes schedule a refresh that reads
 * the recipe again. The widget keeps no copy of the look, so the model decides what is shown.
 */
#include "panel/LookPicker.h"

#include "controls/Theme.h"
#include "model/AppModel.h"
#include "recipe/Looks.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace lumivale {

QString LookPicker::help() {
    return QStringLiteral("A starting point applied before every slider. Your own adjustments work on top of it.");
}

QStringList LookPicker::values() { return QStringList{QString()} + Looks::names(); }

int LookPicker::indexOf(const QString& look) { return int(values().indexOf(look)); }

void LookPicker::choose(AppModel& model, const QString& look) {
    model.changeRecipe([&look](EditRecipe& recipe) { recipe.look = look; });
}

LookPicker::LookPicker(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Look"), this);
    label->setFont(Theme::calloutFont());
    Theme::setTextColour(label, Theme::secondaryText());
    row->addWidget(label);
    picker_ = new QComboBox(this);
    picker_->setToolTip(help());
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->addItem(QStringLiteral("Camera standard"), QString());
    // The separator takes row 1, so the first named look sits at row 2 here but at 1 in values().
    // Picks and lookups therefore go by item data, not by row.
    picker_->insertSeparator(1);
    for (const QString& name : Looks::names()) picker_->addItem(name, name);
    row->addWidget(picker_);
    row->addStretch(1);
    // Unlike currentIndexChanged, activated fires only for a user's choice.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        choose(model_, picker_->itemData(index).toString());
        later_.run();
    });
    const auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::recipesChanged, this, schedule);
    connect(&model_, &AppModel::selectedIDChanged, this, schedule);
    refresh();
}

LookPicker::~LookPicker() = default;

void LookPicker::refresh() {
    const QSignalBlocker block(picker_);
    // An unknown look gives -1, which leaves the box without a selection.
    picker_->setCurrentIndex(picker_->findData(model_.currentRecipe().look));
}

} // namespace lumivale
