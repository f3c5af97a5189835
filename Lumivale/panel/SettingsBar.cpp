/*
 * Offers the presets in a menu and copies and pastes settings with two buttons. The menu is filled
 * anew from the model each time it opens, so it needs no signal when the presets or the recipe
 * change; the paste button follows copiedChanged instead. Applying, saving and deleting go through
 * the static functions of PresetsTab, which keeps both places alike.
 */
#include "panel/SettingsBar.h"

#include "controls/DesktopKeys.h"
#include "controls/Icons.h"
#include "model/AppModel.h"
#include "panel/PresetsTab.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace lumivale {

QString SettingsBar::copyHelp() {
    return QStringLiteral("Copy these settings (") + desktopKeys(QStringLiteral("⇧⌘C")) +
           QStringLiteral(")");
}

QString SettingsBar::pasteHelp() {
    return QStringLiteral("Paste settings (") + desktopKeys(QStringLiteral("⇧⌘V")) +
           QStringLiteral("). To paste only some of them: Photo › Paste Some Settings… (") +
           desktopKeys(QStringLiteral("⌥⌘V")) + QStringLiteral(")");
}

SettingsBar::SettingsBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    presets_ = new QToolButton(this);
    presets_->setText(QStringLiteral("Presets"));
    presets_->setPopupMode(QToolButton::InstantPopup);
    presets_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menu_ = new QMenu(presets_);
    presets_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    row->addWidget(presets_);
    row->addStretch(1);
    copy_ = new QToolButton(this);
    copy_->setIcon(Icons::symbol(QStringLiteral("doc.on.doc")));
    copy_->setToolTip(copyHelp());
    connect(copy_, &QToolButton::clicked, this, [this] { model_.copySettings(); });
    paste_ = new QToolButton(this);
    paste_->setIcon(Icons::symbol(QStringLiteral("doc.on.clipboard")));
    paste_->setToolTip(pasteHelp());
    connect(paste_, &QToolButton::clicked, this, [this] {
        // The copied settings are looked up again at the click, because the button's enabled state
        // is updated later than the model. std::nullopt names no parts, as with a preset saved
        // without a choice of them.
        if (const auto copied = model_.copied()) model_.applyPartToSelection(model_.targetPhotos(), std::nullopt, *copied);
    });
    row->addWidget(copy_);
    row->addWidget(paste_);

    connect(&model_, &AppModel::copiedChanged, this, [this] { later_.schedule(); });
    refresh();
    // Filled once here so that presetsMenu() has its entries before the first opening.
    fillMenu();
}

SettingsBar::~SettingsBar() = default;

void SettingsBar::refresh() { paste_->setEnabled(model_.copied().has_value()); }

void SettingsBar::fillMenu() {
    menu_->clear();
    QList<Preset> own;
    // Every preset gets an entry for applying it, and those not built in are gathered for the
    // delete menu. With five presets, two of them the user's, five entries come first and two
    // appear again under Delete Preset.
    for (const Preset& preset : model_.presets()) {
        menu_->addAction(preset.name, this, [this, preset] { PresetsTab::applyPreset(model_, preset); });
        if (!preset.builtIn) own.append(preset);
    }
    menu_->addSeparator();
    QAction* save = menu_->addAction(QStringLiteral("Save Current as Preset…"), this,
                                     [this] { PresetsTab::openSaveSheet(model_); });
    // Deciding this while filling is enough, as the recipe is read again at the next opening.
    save->setEnabled(PresetsTab::canSavePreset(model_.currentRecipe()));
    if (own.isEmpty()) return;
    QMenu* remove = menu_->addMenu(QStringLiteral("Delete Preset"));
    for (const Preset& preset : own)
        remove->addAction(preset.name, this, [this, preset] { PresetsTab::deletePreset(model_, preset); });
}

} // namespace lumivale
