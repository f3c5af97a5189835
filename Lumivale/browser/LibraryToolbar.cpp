/*
 * Builds a row of buttons from two lists of items, in which an item carries its own test for being
 * enabled and its own action, both taking the model. The toolbar stores no library state: clicks,
 * the sort menu and the slider call the model, and its signals lead back to refresh or
 * rebuildSortMenu, which read the state again. The constructor creates the widgets first and calls
 * both at the end, since they use the widgets unchecked and the signals report only later changes.
 */
#include "browser/LibraryToolbar.h"

#include "controls/DesktopKeys.h"
#include "controls/Icons.h"
#include "controls/SmallSpinner.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace lumivale {

namespace {

// Stands in for a test where a button has no condition, so refresh can call enabled on an item
// without checking for an empty one.
bool always(const AppModel&) { return true; }

} // namespace

// These stand left of the stretch and actionItems right of it, in list order. The functions
// capture nothing and get the model as an argument, so the lists can be made without a toolbar.
QList<LibraryToolbar::Item> LibraryToolbar::navigationItems() {
    return {
        {QStringLiteral("Sidebar"), QStringLiteral("sidebar.left"), QStringLiteral("Show or hide folders and collections"),
         always, [](AppModel& m) { m.setSidebarShown(!m.sidebarShown()); }},
        {QStringLiteral("Open Folder"), QStringLiteral("folder.badge.plus"),
         desktopKeys(QStringLiteral("Open a folder of photos (⌘O). It's added to the folders on the left.")), always,
         [](AppModel& m) { m.chooseFolder(); }},
    };
}

// Most entries here raise a flag in the model and leave the rest to whoever watches it; Compare
// and Edit call the model for the work itself. Export and Share Album depend on the target count,
// Map and Cull Helper on there being photos.
QList<LibraryToolbar::Item> LibraryToolbar::actionItems() {
    return {
        {QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"),
         desktopKeys(QStringLiteral("Export the selected photos (⌘E)")),
         [](const AppModel& m) { return m.targetCount() > 0; },
         [](AppModel& m) { raiseFlag(m, &AppModel::showExport, &AppModel::setShowExport); }},
        {QStringLiteral("Share Album"), QStringLiteral("link"),
         desktopKeys(QStringLiteral("Share the selected photos as an online album (⇧⌘S)")),
         [](const AppModel& m) { return m.targetCount() > 0; },
         [](AppModel& m) { raiseFlag(m, &AppModel::showShare, &AppModel::setShowShare); }},
        {QStringLiteral("Shared Albums"), QStringLiteral("list.bullet.rectangle"),
         desktopKeys(QStringLiteral("See every album you've shared: copy a link again or take one down (⇧⌘L)")), always,
         [](AppModel& m) { raiseFlag(m, &AppModel::showSharedAlbums, &AppModel::setShowSharedAlbums); }},
        {QStringLiteral("Compare"), QStringLiteral("rectangle.split.2x1"),
         QStringLiteral("Compare the selected photos side by side (C)"), compareEnabled,
         [](AppModel& m) { m.compareSelected(); }},
        {QStringLiteral("Map"), QStringLiteral("map"), QStringLiteral("See where these photos were taken"),
         [](const AppModel& m) { return !m.photos().isEmpty(); },
         [](AppModel& m) { raiseFlag(m, &AppModel::showMap, &AppModel::setShowMap); }},
        {QStringLiteral("Cull Helper"), QStringLiteral("wand.and.rays"),
         QStringLiteral("Find look-alike photos, blinks and soft shots, and pick the best of each set"),
         [](const AppModel& m) { return !m.photos().isEmpty(); },
         [](AppModel& m) { raiseFlag(m, &AppModel::showCull, &AppModel::setShowCull); }},
        {QStringLiteral("Edit"), QStringLiteral("slider.horizontal.3"), QStringLiteral("Edit the selected photo (Return)"),
         editEnabled, [](AppModel& m) { editFocused(m); }},
    };
}

// Needs both a selected photo and no active modal, which is why refresh listens to both signals.
bool LibraryToolbar::editEnabled(const AppModel& model) {
    return model.selectedPhoto().has_value() && !model.modalActive();
}

// Reads the selection again at the time of the call, so it does nothing if the photo has gone
// since the button was enabled.
void LibraryToolbar::editFocused(AppModel& model) {
    if (const std::optional<Photo> photo = model.selectedPhoto()) model.openInEditor(*photo);
}

// One selected photo is enough to enable the button; the test doesn't count the targets.
bool LibraryToolbar::compareEnabled(const AppModel& model) {
    return model.selectedPhoto().has_value() && !model.modalActive();
}

// The first text belongs to ascending order and the second to descending: for captured, ascending
// reads "Oldest first". rebuildSortMenu unpacks the pair in that order.
std::pair<QString, QString> LibraryToolbar::orderOptions(SortKey key) {
    switch (key) {
    case SortKey::captured:
    case SortKey::added: return {QStringLiteral("Oldest first"), QStringLiteral("Newest first")};
    case SortKey::name:
    case SortKey::rating: return {QStringLiteral("Ascending"), QStringLiteral("Descending")};
    }
    // Reached only by a value outside the listed keys. With no default in the switch, a compiler
    // can warn when a new key is left out.
    return {QStringLiteral("Ascending"), QStringLiteral("Descending")};
}

// The two member pointers have to name the getter and setter of the same flag. It can only raise:
// with the flag already up, the setter isn't called again.
void LibraryToolbar::raiseFlag(AppModel& model, bool (AppModel::*flag)() const, void (AppModel::*setFlag)(bool)) {
    if ((model.*flag)()) return;
    (model.*setFlag)(true);
}

LibraryToolbar::LibraryToolbar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);

    // The item lists are temporaries that end with their loops, so the action is copied into the
    // connection and the item into items_. items_ serves refresh, and buttons_ finds a button by
    // its label.
    auto addButton = [&](const Item& item) {
        auto* button = new QToolButton(this);
        button->setIcon(Icons::symbol(item.symbol));
        button->setText(item.label);
        button->setToolTip(item.help);
        button->setAccessibleName(item.label);
        button->setAutoRaise(true);
        button->setIconSize(QSize(18, 18));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        connect(button, &QToolButton::clicked, this, [this, action = item.action] { action(model_); });
        row->addWidget(button);
        items_.append({item, button});
        buttons_.insert(item.label, button);
    };
    for (const Item& item : navigationItems()) addButton(item);
    row->addStretch(1);

    reading_ = smallSpinner(this);
    row->addWidget(reading_);
    // Spinner and text share one parent, so refresh shows or hides them together.
    status_ = new QWidget(this);
    auto* statusRow = new QHBoxLayout(status_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    statusRow->addWidget(smallSpinner(status_));
    statusText_ = new QLabel(status_);
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setFont(Theme::calloutFont());
    statusRow->addWidget(statusText_);
    row->addWidget(status_);

    sort_ = new QToolButton(this);
    sort_->setIcon(Icons::symbol(QStringLiteral("arrow.up.arrow.down")));
    sort_->setText(QStringLiteral("Sort"));
    sort_->setToolTip(QStringLiteral("Sort the photos"));
    sort_->setAutoRaise(true);
    sort_->setIconSize(QSize(18, 18));
    sort_->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty; rebuildSortMenu fills it at the end of the constructor, before a
    // click can open it.
    sort_->setMenu(new QMenu(sort_));
    row->addWidget(sort_);

    size_ = new QSlider(Qt::Horizontal, this);
    // The range is set before the signal is connected. A new slider stands at 0, and a minimum
    // above that moves it and emits valueChanged, which would otherwise overwrite the model's
    // size.
    size_->setRange(int(minThumbSize), int(maxThumbSize));
    size_->setFixedWidth(120);
    size_->setToolTip(QStringLiteral("Thumbnail size"));
    connect(size_, &QSlider::valueChanged, this, [this](int value) { model_.setThumbSize(value); });
    row->addWidget(size_);

    for (const Item& item : actionItems()) addButton(item);

    // One loop can connect these because the signals share a type. They all lead to the same full
    // refresh, so a new item whose test depends on other state needs its signal added here.
    for (auto signal : {&AppModel::isScanningChanged, &AppModel::mergingChanged, &AppModel::targetPhotosChanged,
                        &AppModel::modalActiveChanged, &AppModel::selectedIDChanged, &AppModel::photosChanged,
                        &AppModel::modeChanged,
                        &AppModel::thumbSizeChanged})
        connect(&model_, signal, this, &LibraryToolbar::refresh);
    connect(&model_, &AppModel::sortKeyChanged, this, &LibraryToolbar::rebuildSortMenu);
    connect(&model_, &AppModel::sortAscendingChanged, this, &LibraryToolbar::rebuildSortMenu);
    rebuildSortMenu();
    refresh();
}

void LibraryToolbar::refresh() {
    reading_->setVisible(model_.isScanning());
    status_->setVisible(model_.merging().has_value());
    statusText_->setText(model_.merging().value_or(QString()));
    {
        // The slider holds whole numbers within its range, so the value set here can differ from
        // the model's. Without the blocker, valueChanged would write that clamped or cut value
        // back to the model.
        const QSignalBlocker blocker(size_);
        size_->setValue(int(std::clamp(model_.thumbSize(), minThumbSize, maxThumbSize)));
    }
    for (auto& [item, button] : items_) button->setEnabled(item.enabled(model_));
}

void LibraryToolbar::rebuildSortMenu() {
    // Built once, then only its marks and the Order wording change: an entry must outlive its own click.
    QMenu* menu = sort_->menu();
    // True on the first call only, as the entries are never removed.
    if (menu->isEmpty()) {
        menu->addSection(QStringLiteral("Sort by"));
        auto* keys = new QActionGroup(menu);
        for (SortKey key : allSortKeys()) {
            QAction* action = menu->addAction(rawValue(key), this, [this, key] { model_.setSortKey(key); });
            action->setCheckable(true);
            action->setData(rawValue(key));
            keys->addAction(action);
        }
        menu->addSection(QStringLiteral("Order"));
        // A group of its own, so that checking an order doesn't uncheck the sort key; an action
        // group allows one checked entry by default.
        auto* order = new QActionGroup(menu);
        for (bool value : {true, false}) {
            QAction* action = menu->addAction(QString(), this, [this, value] { model_.setSortAscending(value); });
            action->setCheckable(true);
            // The data is a bool here and a string for the sort keys; the loop below tells the two
            // kinds apart by that type.
            action->setData(value);
            order->addAction(action);
        }
    }
    const auto [ascending, descending] = orderOptions(model_.sortKey());
    // Setting a mark from code doesn't trigger the action, so this can't call the setters again.
    // For captured with ascending off, the entry holding false reads "Newest first" and is
    // checked.
    for (QAction* action : menu->actions()) {
        // Section titles are separators in Qt and carry neither a mark nor data.
        if (action->isSeparator()) continue;
        if (action->data().typeId() == QMetaType::Bool) {
            const bool value = action->data().toBool();
            action->setText(value ? ascending : descending);
            action->setChecked(model_.sortAscending() == value);
        } else {
            action->setChecked(action->data().toString() == rawValue(model_.sortKey()));
        }
    }
}

} // namespace lumivale
