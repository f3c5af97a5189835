#pragma once

#include "model/AppModel.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace lumivale {

// What the menus read of the model, taken in one pass: every title and enabled rule is a function of it.
struct MenuState {
    AppModel::Mode mode = AppModel::Mode::library;
    qsizetype targets = 0;        // targetPhotos()
    bool anyVirtualCopyTarget = false;
    bool focusedPhoto = false;    // selectedPhoto() exists
    bool busy = false;            // a batch job runs (merging() holds a status)
    bool keyboardTaken = false;   // modalActive()
    bool hasPhotos = false;       // the scope holds photos
    bool cropping = false;        // the edit screen's crop tool is on
    bool hideRejected = false;
    bool autoAdvance = false;     // the "autoAdvance" setting
    bool somethingCopied = false; // copied() holds a recipe
    bool autoRunning = false;     // autoBusy() above 0
    bool canSync = false;         // canSync()

    static MenuState of(const AppModel& model);
};

// One menu item as data: where it sits, its title, keys, when it is enabled and what it does. Titles
// and rules read only the state, so they are tested as a table without any window.
struct MenuCommand {
    enum class Kind { item, toggle, divider, submenu };

    // One entry of a submenu built from the model (a preset, ...): its title is shown as given.
    struct Entry {
        QString title;
        std::function<void(AppModel&)> action;
    };

    Kind kind = Kind::item;
    QString menu; // "File", "Edit", "Photo", "Help"
    std::function<QString(const MenuState&)> title;
    QList<QKeySequence> keys;
    std::function<bool(const MenuState&)> enabled; // empty: always enabled
    std::function<void(AppModel&, const MenuState&)> action;
    std::function<bool(const MenuState&)> checked; // toggles only
    // Submenus only: the entries, built afresh whenever `rebuiltOn` fires; the submenu is enabled by
    // `enabled` like an item.
    std::function<std::vector<Entry>(const AppModel&)> entries;
    void (AppModel::*rebuiltOn)() = nullptr;
    // The platform's own items act on the windows, not the model: "quit", "preferences", "about",
    // handled by the shell's hooks. Empty for the model's items.
    QString shellAction;

    bool isEnabled(const MenuState& state) const { return !enabled || enabled(state); }
};

// The menu bar of the main window: every item of table() as a QAction, titles and enabled states
// re-applied whenever a property they read changes, and each action checked again when it fires, so
// a shortcut never acts on a state its item would refuse.
class MenuCommands : public QObject {
    Q_OBJECT
public:
    // The shell's own actions, by shellAction name.
    using ShellHooks = std::function<void(const QString& shellAction)>;

    MenuCommands(AppModel& model, QMenuBar* bar, ShellHooks hooks, std::vector<MenuCommand> table = MenuCommands::table(),
                 QObject* parent = nullptr);

    // Every item in menu order, with its dividers.
    static std::vector<MenuCommand> table();
    static QStringList menus(); // the menus in bar order

    // Built titles.
    static QString ratingTitle(int stars);             // "No Stars", "1 Star", "2 Stars"
    static QString labelTitle(const QString& label);   // "red" -> "Red Label"
    static QString denoiseTitle(const MenuState& state); // "AI Denoise" or "AI Denoise 3 Photos"

    // Applies the model's current state to every action now.
    void refresh();
    // The action of the row at index in the table (null for dividers).
    QAction* action(size_t index) const { return actions_[index]; }
    const std::vector<MenuCommand>& rows() const { return table_; }
    // The action with this title as built now, or null.
    QAction* findAction(const QString& title) const;
    QMenu* menu(const QString& name) const;

private:
    void scheduleRefresh();
    void trigger(size_t index);
    void rebuild(size_t index);

    AppModel& model_;
    ShellHooks hooks_;
    std::vector<MenuCommand> table_;
    std::vector<QAction*> actions_; // for a submenu, its menu's action
    QList<QPointer<QMenu>> menus_;
    QHash<size_t, QMenu*> submenus_; // by row
    QStringList menuNames_;
    bool refreshPending_ = false;
};

} // namespace lumivale
