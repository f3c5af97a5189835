/*
 * Builds the Masks section and keeps it in step with the focused photo's recipe. The menus, the
 * rows and the settings pane all act through one shared MaskActions, while model, session and
 * settings signals schedule refresh(). That function compares the mask ids and a key for the pane
 * with what was last built, then either makes new widgets or hands the old ones new values. The
 * widgets inside the section belong to the content made by buildContent(), so refresh() touches
 * them only while the section holds that content. The static functions supply the menu tables and
 * need no tab.
 */
#include "panel/MasksTab.h"

#include "controls/Icons.h"
#include "controls/PanelSection.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "model/Settings.h"
#include "panel/MaskRow.h"
#include "panel/MaskSettingsPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// Settings key of the section's open state, which counts as open while nothing is stored. The
// toggle writes it and refresh() reads it back, so both have to use this one key.
const QString openKey = QStringLiteral("panel.Masks");

} // namespace

// Items of one group must stay next to each other, because addKindItems() draws a divider wherever
// the number differs from the item before. The kind strings also appear in quickFixes() and
// maskKindSymbol(), so a renamed kind has to change there too.
const QList<MasksTab::KindItem>& MasksTab::kindMenu() {
    static const QList<KindItem> items{
        {QStringLiteral("subject"), QStringLiteral("Subject"), 1},
        {QStringLiteral("sky"), QStringLiteral("Sky"), 1},
        {QStringLiteral("background"), QStringLiteral("Background"), 1},
        {QStringLiteral("people"), QStringLiteral("People"), 1},
        {QStringLiteral("skin"), QStringLiteral("Face Skin"), 2},
        {QStringLiteral("eyes"), QStringLiteral("Eyes"), 2},
        {QStringLiteral("lips"), QStringLiteral("Lips"), 2},
        {QStringLiteral("teeth"), QStringLiteral("Teeth"), 2},
        {QStringLiteral("brush"), QStringLiteral("Brush"), 3},
        {QStringLiteral("linear"), QStringLiteral("Linear Gradient"), 3},
        {QStringLiteral("radial"), QStringLiteral("Radial Gradient"), 3},
        {QStringLiteral("color"), QStringLiteral("Color Range"), 3},
    };
    return items;
}

void MasksTab::addKindItems(QMenu* menu, const std::function<void(const QString&)>& pick) {
    int group = 0;
    for (const KindItem& item : kindMenu()) {
        // Group 0 means no item has been added yet, so no divider goes before the first one. The
        // groups run 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 and give two dividers: before Face Skin
        // and before Brush.
        if (group != 0 && item.group != group) menu->addSeparator();
        group = item.group;
        const QString kind = item.kind;
        QAction* action = menu->addAction(item.title);
        action->setIcon(Icons::symbol(maskKindSymbol(Mask(kind))));
        // The lambda holds copies of pick and kind, since the references it could take instead may
        // be gone by the time an item is clicked. With the menu as context, the connection ends
        // when the menu does.
        QObject::connect(action, &QAction::triggered, menu, [pick, kind] { pick(kind); });
    }
}

// Each set function writes just the sliders its fix is about; the others keep what the Mask
// constructor gave them.
const QList<MasksTab::QuickFix>& MasksTab::quickFixes() {
    static const QList<QuickFix> fixes{
        {QStringLiteral("Soften skin"), QStringLiteral("skin"),
         [](Mask& m) {
             m.texture = -45;
             m.clarity = -18;
         }},
        {QStringLiteral("Brighten eyes"), QStringLiteral("eyes"),
         [](Mask& m) {
             m.exposure = 0.35;
             m.clarity = 18;
             m.saturation = 10;
         }},
        {QStringLiteral("Whiten teeth"), QStringLiteral("teeth"),
         [](Mask& m) {
             m.saturation = -55;
             m.exposure = 0.25;
         }},
        {QStringLiteral("Richer lips"), QStringLiteral("lips"),
         [](Mask& m) {
             m.saturation = 18;
             m.contrast = 8;
         }},
        {QStringLiteral("Deeper sky"), QStringLiteral("sky"),
         [](Mask& m) {
             m.exposure = -0.4;
             m.saturation = 18;
             m.dehaze = 15;
         }},
        {QStringLiteral("Lift the subject"), QStringLiteral("subject"),
         [](Mask& m) {
             m.exposure = 0.3;
             m.clarity = 10;
         }},
        {QStringLiteral("Quiet the background"), QStringLiteral("background"),
         [](Mask& m) {
             m.exposure = -0.45;
             m.saturation = -12;
             m.clarity = -10;
         }},
    };
    return fixes;
}

// Makes a new mask on each call, so two uses of one fix share nothing. "Soften skin" gives a mask
// of kind skin with that name, texture -45 and clarity -18.
Mask MasksTab::quickFixMask(const QuickFix& fix) {
    Mask mask(fix.kind);
    mask.name = fix.name;
    fix.set(mask);
    return mask;
}

QString MasksTab::maskKindSymbol(const Mask& mask) {
    static const QList<std::pair<QStringList, QString>> symbols{
        {{QStringLiteral("brush")}, QStringLiteral("paintbrush.pointed")},
        {{QStringLiteral("linear")}, QStringLiteral("square.tophalf.filled")},
        {{QStringLiteral("radial")}, QStringLiteral("circle.dashed")},
        {{QStringLiteral("color")}, QStringLiteral("eyedropper")},
        {{QStringLiteral("sky")}, QStringLiteral("cloud")},
        {{QStringLiteral("people")}, QStringLiteral("person.2")},
        {{QStringLiteral("skin")}, QStringLiteral("face.smiling")},
        {{QStringLiteral("eyes")}, QStringLiteral("eye")},
        {{QStringLiteral("lips"), QStringLiteral("teeth")}, QStringLiteral("mouth")},
        {{QStringLiteral("background")}, QStringLiteral("person.crop.rectangle")},
    };
    // The first entry listing the kind wins; lips and teeth share one. Subject has no entry and
    // gets the fallback below.
    for (const auto& [kinds, symbol] : symbols)
        if (kinds.contains(mask.kind)) return symbol;
    return QStringLiteral("person.crop.square");
}

QString MasksTab::emptyText() {
    return QStringLiteral("A mask changes one part of the photo: the subject, the sky, the background, people, one "
                          "color, or an area you place or paint. R adds a radial one, L a linear one.");
}

QString MasksTab::quickFixHelp() {
    return QStringLiteral("A ready-made mask: finds the area and sets the sliders. Adjust Amount to taste.");
}

MasksTab::MasksTab(AppModel& model, EditSession& session, QWidget* parent)
    : QWidget(parent), model_(model), session_(session), actions_(model, session) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The content comes from a callback, so code outside buildContent() must not count on its
    // widgets being there.
    section_ = new PanelSection(
        QStringLiteral("Masks"), [this] { return buildContent(); },
        model_.settings().boolValue(openKey).value_or(true), this);
    section_->onReset = [this] { actions_.removeAllMasks(); };
    section_->onToggle = [this](bool open) { model_.settings().setValue(openKey, open); };
    column->addWidget(section_);

    auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::recipesChanged, this, schedule);
    connect(&model_, &AppModel::selectedIDChanged, this, schedule);
    // The listed signals must share one signature, as the loop variable has a single member
    // pointer type. None of them says what to update: refresh() works that out by comparing.
    for (auto signal : {&EditSession::selectedMaskIDChanged, &EditSession::placingShapeIDChanged,
                        &EditSession::maskBrushSizeChanged, &EditSession::maskBrushFlowChanged,
                        &EditSession::maskEraseChanged})
        connect(&session_, signal, this, schedule);
    connect(&model_.settings(), &Settings::valueChanged, this, [this](const QString& key) {
        // The slider groups' open states live in the settings and not in the mask, so no recipe
        // signal announces them. Other keys are ignored.
        if (key == openKey || key.startsWith(QStringLiteral("maskGroup."))) later_.schedule();
    });
    refresh();
}

MasksTab::~MasksTab() {
    // The content goes first: a name being typed is committed while the actions still exist.
    delete section_;
}

QWidget* MasksTab::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    addMask_ = new QToolButton(content);
    addMask_->setText(QStringLiteral("Add Mask"));
    addMask_->setPopupMode(QToolButton::InstantPopup);
    auto* kinds = new QMenu(addMask_);
    addKindItems(kinds, [this](const QString& kind) { actions_.addMask(kind); });
    addMask_->setMenu(kinds);
    quickFix_ = new QToolButton(content);
    quickFix_->setText(QStringLiteral("Quick Fix"));
    quickFix_->setPopupMode(QToolButton::InstantPopup);
    quickFix_->setToolTip(quickFixHelp());
    auto* fixes = new QMenu(quickFix_);
    for (const QuickFix& fix : quickFixes())
        fixes->addAction(fix.name, this, [this, fix] { actions_.applyQuickFix(quickFixMask(fix)); });
    quickFix_->setMenu(fixes);
    header->addWidget(addMask_);
    header->addWidget(quickFix_);
    header->addStretch(1);
    column->addLayout(header);

    list_ = new QVBoxLayout;
    list_->setSpacing(6);
    column->addLayout(list_);
    empty_ = new QLabel(emptyText(), content);
    empty_->setWordWrap(true);
    empty_->setFont(Theme::captionFont());
    Theme::setTextColour(empty_, Theme::tertiaryText());
    column->addWidget(empty_);

    // The new list is empty, so the record of what was built has to be emptied with it. If
    // builtRows_ kept the old ids, refresh() could find them equal to the recipe's, take the
    // in-place path over no rows and leave the list blank.
    rows_.clear();
    pane_ = nullptr;
    builtRows_.clear();
    builtPane_.clear();
    content_ = content;
    return content;
}

MaskSettingsPane* MasksTab::pane() const { return pane_.data(); }

// Leaves out rows whose widget has been deleted, which their QPointer reports as null.
QList<MaskRow*> MasksTab::rows() const {
    QList<MaskRow*> list;
    for (const auto& row : rows_)
        if (row) list.append(row);
    return list;
}

void MasksTab::refresh() {
    const EditRecipe recipe = model_.currentRecipe();
    section_->setOpen(model_.settings().boolValue(openKey).value_or(true));
    section_->setChanged(!recipe.masks.empty());
    // The code below uses empty_ and list_, plain pointers into the content. content_ turns null
    // when that widget is destroyed, and the second test refuses a content the section no longer
    // holds.
    if (!content_ || section_->content() != content_) return;
    empty_->setVisible(recipe.masks.empty());

    const auto selectedID = session_.selectedMaskID();
    QStringList ids;
    for (const Mask& mask : recipe.masks) ids.append(mask.id);
    // Only the ids and their order decide on new rows; a changed selection or slider value goes
    // through showMask(). After either path rows_[i] belongs to recipe.masks[i], which the placing
    // of the pane relies on.
    if (ids != builtRows_) {
        for (const auto& row : std::as_const(rows_)) delete row;
        rows_.clear();
        for (const Mask& mask : recipe.masks) {
            auto* row = new MaskRow(actions_, mask, mask.id == selectedID, content_);
            list_->addWidget(row);
            rows_.append(row);
        }
        builtRows_ = ids;
    } else {
        for (qsizetype i = 0; i < rows_.size(); ++i)
            if (rows_[i]) rows_[i]->showMask(recipe.masks[size_t(i)], recipe.masks[size_t(i)].id == selectedID);
    }

    // The pane sits under the selected mask's row; none when that mask is not in the list. A pane whose
    // control is in use for this same mask is kept and shows the new values.
    const qsizetype at = selectedID ? ids.indexOf(*selectedID) : -1;
    const Mask* selected = at < 0 ? nullptr : &recipe.masks[size_t(at)];
    const QString key = selected ? MaskSettingsPane::buildKey(*selected, session_.placingShapeID()) : QString();
    // When a pane is kept although its key has changed, builtPane_ stays as it was. The key then
    // still differs at a later refresh(), which rebuilds the pane once its control is no longer in
    // use.
    const bool keep = pane_ && selected && pane_->maskID() == selected->id && pane_->inUse();
    if (key != builtPane_ && !keep) {
        delete pane_;
        pane_ = nullptr;
        builtPane_ = key;
        if (selected) pane_ = new MaskSettingsPane(actions_, model_.settings(), *selected, content_);
    } else if (pane_ && selected) {
        pane_->showMask(*selected);
    }
    if (pane_) {
        // The pane is taken out before the row's index is looked up, as it would shift the rows
        // behind it. After a rebuild of the rows a kept pane sits first: pane, A, B, C. Once it is
        // out, B is at 1 and the pane goes in at 2. A newly made pane is not in the layout yet,
        // and removing it does nothing.
        list_->removeWidget(pane_);
        list_->insertWidget(list_->indexOf(rows_[at]) + 1, pane_);
    }
}

} // namespace lumivale
