/*
 * Builds the menu bar from a table of rows that hold their titles, rules and actions as functions.
 * The constructor turns row i into actions_[i], and that shared index ties row, action and submenu
 * together from then on. Model signals queue a refresh, which takes one MenuState snapshot and
 * works out texts, enabled states and check marks from it. A click or shortcut on a plain row goes
 * through trigger, which takes a new snapshot, asks the rule again and then calls the row's action
 * or the shell hook.
 */
#include "app/MenuCommands.h"

#include "model/Settings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

namespace lumivale {

namespace {

using Rule = std::function<bool(const MenuState&)>;
using Action = std::function<void(AppModel&, const MenuState&)>;

// The base of the other row makers. The fixed title is wrapped in a function because refresh asks
// every row for its title with the current state; rows whose title varies replace that function
// afterwards.
MenuCommand item(const QString& menu, const QString& title, QList<QKeySequence> keys, Rule enabled, Action action) {
    MenuCommand c;
    c.menu = menu;
    c.title = [title](const MenuState&) { return title; };
    c.keys = std::move(keys);
    c.enabled = std::move(enabled);
    c.action = std::move(action);
    return c;
}

// Leaves the action empty: trigger sees the shell action's name and passes it to the hook, since
// the model has no part in quitting or in the app's own windows.
MenuCommand shellItem(const QString& menu, const QString& title, QList<QKeySequence> keys, const QString& shellAction) {
    MenuCommand c = item(menu, title, std::move(keys), {}, {});
    c.shellAction = shellAction;
    return c;
}

// The action gets the state from before the click, so it sets the opposite of what it reads there;
// the check mark itself comes from the checked rule.
MenuCommand toggle(const QString& menu, const QString& title, Rule checked, Action action) {
    MenuCommand c = item(menu, title, {}, {}, std::move(action));
    c.kind = MenuCommand::Kind::toggle;
    c.checked = std::move(checked);
    return c;
}

MenuCommand divider(const QString& menu) {
    MenuCommand c;
    c.kind = MenuCommand::Kind::divider;
    c.menu = menu;
    return c;
}

QKeySequence key(QKeyCombination combination) { return QKeySequence(combination); }

// The rules the Photo menu's items share.
bool hasTargets(const MenuState& s) { return s.targets > 0; }
// The marks sit on bare keys such as P, X and 0 to 9, so they are also refused while a modal
// screen is active.
bool marksAllowed(const MenuState& s) { return s.targets > 0 && !s.keyboardTaken; }

// Clears the label when every target has it already, else gives it to all of them.
void toggleLabel(AppModel& model, const QString& label) {
    // These are indices into model.photos(), so they hold only as long as that list stays as it
    // is.
    const std::vector<qsizetype>& targets = model.targetPositions();
    // With targets red and unlabelled, all is false and both become red; pressing again finds both
    // red and clears them. An empty list would count as all, but the rows that call this ask for
    // at least one target.
    const bool all = std::all_of(targets.begin(), targets.end(),
                                 [&](qsizetype at) { return model.photos()[at].colorLabel == label; });
    model.setColorLabel(all ? std::nullopt : std::optional<QString>(label));
}

} // namespace

// Copies what the titles and rules need into plain values, so that a whole pass over the table
// judges the same moment. A new field also needs its change signal in the constructor's list, or
// the menu goes stale until the next refresh.
MenuState MenuState::of(const AppModel& model) {
    MenuState s;
    s.mode = model.mode();
    const std::vector<qsizetype>& targets = model.targetPositions();
    s.targets = qsizetype(targets.size());
    // With no targets this is false, which is why Delete Virtual Copy needs no separate test for a
    // selection.
    s.anyVirtualCopyTarget = std::any_of(targets.begin(), targets.end(),
                                         [&](qsizetype at) { return model.photos()[at].isVirtualCopy(); });
    s.focusedPhoto = model.selectedPhoto().has_value();
    s.busy = model.merging().has_value();
    s.keyboardTaken = model.modalActive();
    s.hasPhotos = !model.photos().isEmpty();
    // Both parts are needed: an aspect that is set outside edit mode doesn't turn X into the crop
    // command.
    s.cropping = s.mode == AppModel::Mode::edit && model.cropFrameAspect().has_value();
    s.hideRejected = model.hideRejected();
    // A setting that was never stored counts as off.
    s.autoAdvance = model.settings().boolValue(QStringLiteral("autoAdvance")).value_or(false);
    s.somethingCopied = model.copied().has_value();
    s.canSync = model.canSync();
    s.autoRunning = model.autoBusy() > 0;
    return s;
}

QString MenuCommands::ratingTitle(int stars) {
    if (stars == 0) return tr("No Stars");
    return stars == 1 ? tr("1 Star") : tr("%1 Stars").arg(stars);
}

// Makes "red" into "Red Label"; an empty label stays empty instead of becoming a lone suffix.
QString MenuCommands::labelTitle(const QString& label) {
    if (label.isEmpty()) return label;
    return label.left(1).toUpper() + label.mid(1) + tr(" Label");
}

// The count appears only in the library with two or more targets: three there give "AI Denoise 3
// Photos", while the same three in edit mode give the plain title.
QString MenuCommands::denoiseTitle(const MenuState& s) {
    if (s.mode == AppModel::Mode::library && s.targets >= 2) return tr("AI Denoise %1 Photos").arg(s.targets);
    return tr("AI Denoise");
}

// Sets the order of the menus on the bar. Rows find their menu by comparing these translated
// names, so the table must use the same source strings.
QStringList MenuCommands::menus() { return {tr("File"), tr("Edit"), tr("Photo"), tr("Help")}; }

// Row order is the order within each menu. The functions stored here outlive this call, so they
// capture by value and get the model and state as arguments.
std::vector<MenuCommand> MenuCommands::table() {
    const QString file = tr("File"), edit = tr("Edit"), photo = tr("Photo"), help = tr("Help");
    using Mode = AppModel::Mode;
    std::vector<MenuCommand> rows;

    // File
    rows.push_back(item(file, tr("Open Folder…"), {key(Qt::CTRL | Qt::Key_O)}, {},
                        [](AppModel& m, const MenuState&) { m.chooseFolder(); }));
    rows.push_back(item(file, tr("Import from a Card…"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_I)}, {},
                        [](AppModel& m, const MenuState&) { m.setShowCardImport(true); }));
    rows.push_back(item(file, tr("Move Over from Lightroom…"), {}, {},
                        [](AppModel& m, const MenuState&) { m.setShowLightroom(true); }));
    rows.push_back(divider(file));
    rows.push_back(shellItem(file, tr("Quit"), {key(Qt::CTRL | Qt::Key_Q)}, QStringLiteral("quit")));

    // Edit
    rows.push_back(item(edit, tr("Undo"), {key(Qt::CTRL | Qt::Key_Z)}, {},
                        [](AppModel& m, const MenuState&) { m.undoEdit(); }));
    rows.push_back(item(edit, tr("Redo"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, {},
                        [](AppModel& m, const MenuState&) { m.redoEdit(); }));
    rows.push_back(divider(edit));
    rows.push_back(shellItem(edit, tr("Preferences…"), {key(Qt::CTRL | Qt::Key_Comma)}, QStringLiteral("preferences")));

    // Photo
    rows.push_back(item(photo, tr("Make Virtual Copy"), {key(Qt::CTRL | Qt::Key_Apostrophe)}, hasTargets,
                        [](AppModel& m, const MenuState&) { m.makeVirtualCopy(); }));
    // One virtual copy among the targets is enough to enable this, even when the others are
    // originals.
    rows.push_back(item(photo, tr("Delete Virtual Copy"), {},
                        [](const MenuState& s) { return s.anyVirtualCopyTarget; },
                        [](AppModel& m, const MenuState&) { m.deleteVirtualCopy(); }));
    // Both keys work without a modifier, hence the marks rule; compare mode is ruled out on top of
    // it.
    rows.push_back(item(photo, tr("Delete…"), {key(Qt::Key_Delete), key(Qt::Key_Backspace)},
                        [](const MenuState& s) { return marksAllowed(s) && s.mode != Mode::compare; },
                        [](AppModel& m, const MenuState&) { m.setConfirmDelete(true); }));
    rows.push_back(divider(photo));
    rows.push_back(item(photo, tr("Cull Helper…"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
                        [](const MenuState& s) { return s.hasPhotos; },
                        [](AppModel& m, const MenuState&) { m.setShowCull(true); }));
    rows.push_back(item(photo, tr("Map…"), {}, [](const MenuState& s) { return s.hasPhotos; },
                        [](AppModel& m, const MenuState&) { m.setShowMap(true); }));
    rows.push_back(divider(photo));
    {
        // The title is empty only until the next statement sets the varying one. The rule asks for
        // a focused photo rather than targets, and busy keeps the item off while a merge is under
        // way.
        MenuCommand denoise = item(photo, {}, {}, [](const MenuState& s) { return s.focusedPhoto && !s.busy; },
                                   [](AppModel& m, const MenuState&) { m.denoiseSelection(); });
        denoise.title = denoiseTitle;
        rows.push_back(denoise);
    }
    // Shared by both merges, which differ only in the flag they pass. One photo is not enough, and
    // a second merge can't start during the first.
    const auto mergeAllowed = [](const MenuState& s) { return s.mode == Mode::library && s.targets >= 2 && !s.busy; };
    rows.push_back(item(photo, tr("Merge to HDR"), {}, mergeAllowed,
                        [](AppModel& m, const MenuState&) { m.mergeSelection(false); }));
    rows.push_back(item(photo, tr("Merge to Panorama"), {}, mergeAllowed,
                        [](AppModel& m, const MenuState&) { m.mergeSelection(true); }));
    rows.push_back(divider(photo));
    rows.push_back(item(photo, tr("Print…"), {key(Qt::CTRL | Qt::Key_P)},
                        [](const MenuState& s) { return s.focusedPhoto; },
                        [](AppModel& m, const MenuState&) { m.printSelected(); }));
    rows.push_back(item(photo, tr("Export…"), {key(Qt::CTRL | Qt::Key_E)}, hasTargets,
                        [](AppModel& m, const MenuState&) { m.setShowExport(true); }));
    rows.push_back(item(photo, tr("Share Album…"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, hasTargets,
                        [](AppModel& m, const MenuState&) { m.setShowShare(true); }));
    // Needs neither a selection nor photos, unlike Share Album above it.
    rows.push_back(item(photo, tr("Shared Albums…"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_L)}, [](const MenuState&) { return true; },
                        [](AppModel& m, const MenuState&) { m.setShowSharedAlbums(true); }));
    rows.push_back(divider(photo));
    rows.push_back(item(photo, tr("Copy Settings"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
                        [](const MenuState& s) { return s.focusedPhoto; },
                        [](AppModel& m, const MenuState&) { m.copySettings(); }));
    rows.push_back(item(photo, tr("Paste Settings"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
                        [](const MenuState& s) { return s.somethingCopied && s.targets > 0; },
                        [](AppModel& m, const MenuState&) {
                            // Tests the optional again right before it is dereferenced, so the
                            // action holds up without relying on the rule. Where a preset passes
                            // its list of parts, this passes nullopt.
                            if (m.copied()) m.applyPartToSelection(m.targetPhotos(), std::nullopt, *m.copied());
                        }));
    rows.push_back(item(photo, tr("Paste Some Settings…"), {key(Qt::CTRL | Qt::ALT | Qt::Key_V)}, hasTargets,
                        [](AppModel& m, const MenuState&) { m.setPartsSheet(PartsSheetMode::paste); }));
    rows.push_back(item(photo, tr("Sync Settings…"), {}, [](const MenuState& s) { return s.canSync; },
                        [](AppModel& m, const MenuState&) { m.setPartsSheet(PartsSheetMode::sync); }));
    // Stays off while any automatic run is counted in autoBusy, so runs can't be stacked from
    // here.
    rows.push_back(item(photo, tr("Auto Settings"), {key(Qt::CTRL | Qt::Key_U)},
                        [](const MenuState& s) { return s.targets > 0 && !s.autoRunning; },
                        [](AppModel& m, const MenuState&) { m.runAutoOnSelection(); }));
    {
        // Has no action of its own: the entries carry theirs, and the rule on this row decides for
        // all of them.
        MenuCommand presets = item(photo, tr("Apply Preset"), {}, hasTargets, {});
        presets.kind = MenuCommand::Kind::submenu;
        // The constructor connects this signal to a rebuild, so the submenu follows changes to the
        // preset list.
        presets.rebuiltOn = &AppModel::presetsChanged;
        presets.entries = [](const AppModel& model) {
            std::vector<MenuCommand::Entry> entries;
            for (const Preset& preset : model.presets())
                entries.push_back({preset.name, [preset](AppModel& m) {
                                       // The preset is captured as a copy and stays valid when the
                                       // model's list changes; the target photos are read at the
                                       // click, not when the entry was made.
                                       m.applyPartToSelection(m.targetPhotos(), preset.parts, preset.recipe);
                                   }});
            return entries;
        };
        rows.push_back(presets);
    }
    rows.push_back(divider(photo));
    // Qt's digit keys are consecutive, so stars = 3 gives Key_3 and "3 Stars". The label keys
    // further down start at 6, right after the last rating.
    for (int stars = 0; stars <= 5; ++stars) {
        rows.push_back(item(photo, ratingTitle(stars), {key(Qt::Key(Qt::Key_0 + stars))}, marksAllowed,
                            [stars](AppModel& m, const MenuState&) { m.setRatingAndAdvance(stars); }));
    }
    rows.push_back(divider(photo));
    rows.push_back(item(photo, tr("Pick"), {key(Qt::Key_P)}, marksAllowed,
                        [](AppModel& m, const MenuState&) { m.setFlagAndAdvance(1); }));
    {
        // While cropping, X turns the crop on its side instead.
        MenuCommand reject = item(photo, {}, {key(Qt::Key_X)}, marksAllowed, [](AppModel& m, const MenuState& s) {
            // This is the snapshot trigger took before the call, the same one the rule was asked
            // with. The title below reads the same field, so wording and effect agree.
            if (s.cropping)
                m.applyCropAspect();
            else
                m.setFlagAndAdvance(-1);
        });
        reject.title = [](const MenuState& s) { return s.cropping ? tr("Swap Crop Orientation") : tr("Reject"); };
        rows.push_back(reject);
    }
    rows.push_back(item(photo, tr("Unflag"), {key(Qt::Key_U)}, marksAllowed,
                        [](AppModel& m, const MenuState&) { m.setFlagAndAdvance(0); }));
    rows.push_back(divider(photo));
    // These lower-case words are the values given to the model, and only the titles are
    // capitalised. Index 2, "green", lands on Key_8.
    const QStringList labels = {"red", "yellow", "green", "blue"};
    for (int i = 0; i < labels.size(); ++i) {
        const QString label = labels[i];
        rows.push_back(item(photo, labelTitle(label), {key(Qt::Key(Qt::Key_6 + i))}, marksAllowed,
                            [label](AppModel& m, const MenuState&) { toggleLabel(m, label); }));
    }
    rows.push_back(toggle(photo, tr("Go to the Next Photo After Rating"),
                          [](const MenuState& s) { return s.autoAdvance; },
                          [](AppModel& m, const MenuState& s) {
                              // The constructor listens for this exact key and MenuState reads it
                              // too, so the three spellings must stay alike.
                              m.settings().setValue(QStringLiteral("autoAdvance"), !s.autoAdvance);
                          }));
    rows.push_back(toggle(photo, tr("Hide Rejected Photos"), [](const MenuState& s) { return s.hideRejected; },
                          [](AppModel& m, const MenuState& s) { m.setHideRejected(!s.hideRejected); }));
    rows.push_back(divider(photo));
    // Ctrl+A is left alone while a modal screen is active, and the command applies to the library
    // grid mode only.
    rows.push_back(item(photo, tr("Select All Photos"), {key(Qt::CTRL | Qt::Key_A)},
                        [](const MenuState& s) { return s.mode == Mode::library && !s.keyboardTaken; },
                        [](AppModel& m, const MenuState&) { m.selectAll(); }));
    rows.push_back(divider(photo));
    rows.push_back(item(photo, tr("Reset All Edits"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
                        [](const MenuState& s) { return s.focusedPhoto; },
                        [](AppModel& m, const MenuState&) { m.resetAll(); }));

    // Help
    rows.push_back(item(help, tr("Keyboard Shortcuts"), {key(Qt::CTRL | Qt::Key_Slash)}, {},
                        [](AppModel& m, const MenuState&) { m.setShowShortcuts(true); }));
    rows.push_back(divider(help));
    // This build has no updater: the item is there, and off.
    rows.push_back(item(help, tr("Check for Updates…"), {}, [](const MenuState&) { return false; }, {}));
    rows.push_back(shellItem(help, tr("About Lumivale"), {}, QStringLiteral("about")));
    return rows;
}

// Menus come first, then one action per row, then the signals, and last a refresh that fills in
// the texts. After this table_ must keep its size and order, because the connections made here
// hold row indices.
MenuCommands::MenuCommands(AppModel& model, QMenuBar* bar, ShellHooks hooks, std::vector<MenuCommand> table,
                           QObject* parent)
    : QObject(parent), model_(model), hooks_(std::move(hooks)), table_(std::move(table)) {
    // Finds a menu by name or makes it, keeping menuNames_ and menus_ in step. Each menu refreshes
    // as it is about to show, so it opens with current states even if a queued refresh hasn't run
    // yet.
    auto menuFor = [&](const QString& name) -> QMenu* {
        const qsizetype i = menuNames_.indexOf(name);
        if (i >= 0) return menus_[i];
        QMenu* menu = bar->addMenu(name);
        connect(menu, &QMenu::aboutToShow, this, &MenuCommands::refresh);
        menuNames_.append(name);
        menus_.append(menu);
        return menu;
    };
    // Creating the known menus up front fixes their order whatever the order of the rows, and a
    // menu without rows is left out. A row naming some other menu gets one appended by the loop
    // below.
    for (const QString& name : menus()) {
        if (std::any_of(table_.begin(), table_.end(), [&](const MenuCommand& c) { return c.menu == name; }))
            menuFor(name);
    }
    for (size_t i = 0; i < table_.size(); ++i) {
        const MenuCommand& row = table_[i];
        QMenu* menu = menuFor(row.menu);
        if (row.kind == MenuCommand::Kind::divider) {
            menu->addSeparator();
            // The null keeps actions_ and table_ the same length; without it every later row would
            // drive the wrong action. Code that walks actions_ has to skip it.
            actions_.push_back(nullptr);
            continue;
        }
        if (row.kind == MenuCommand::Kind::submenu) {
            QMenu* sub = menu->addMenu(QString());
            submenus_.insert(i, sub);
            // Storing the submenu's own action lets refresh set its title and enabled state like
            // those of a plain item.
            actions_.push_back(sub->menuAction());
            // Must follow the insert above, since rebuild looks the submenu up by its index.
            rebuild(i);
            if (row.rebuiltOn) connect(&model_, row.rebuiltOn, this, [this, i] { rebuild(i); });
            continue;
        }
        auto* action = menu->addAction(QString());
        action->setShortcuts(row.keys);
        action->setCheckable(row.kind == MenuCommand::Kind::toggle);
        // Captures the index and not the row reference, which is a local name of this loop.
        connect(action, &QAction::triggered, this, [this, i] { trigger(i); });
        actions_.push_back(action);
    }

    // Every property a title or rule reads.
    for (auto signal : {&AppModel::targetPhotosChanged, &AppModel::photosChanged, &AppModel::selectedIDChanged,
                        &AppModel::modeChanged, &AppModel::mergingChanged, &AppModel::modalActiveChanged,
                        &AppModel::cropFrameAspectChanged, &AppModel::hideRejectedChanged, &AppModel::copiedChanged,
                        &AppModel::autoBusyChanged})
        connect(&model_, signal, this, &MenuCommands::scheduleRefresh);
    // Settings report each change by key, and only this one shows in a menu.
    connect(&model_.settings(), &Settings::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("autoAdvance")) scheduleRefresh();
    });
    // Until this call the actions have empty texts.
    refresh();
}

// Fills the submenu of row index from scratch; the index must belong to a submenu row, or the
// lookup gives null.
void MenuCommands::rebuild(size_t index) {
    QMenu* sub = submenus_.value(index);
    // Deletes the old entries' actions, which the submenu owns, and their connections go with
    // them.
    sub->clear();
    for (const MenuCommand::Entry& entry : table_[index].entries(model_)) {
        // Shown verbatim: an ampersand in a name is not a mnemonic.
        QAction* action = sub->addAction(QString(entry.title).replace('&', "&&"));
        // Copies the entry's action, because the list it comes from is gone when the loop ends.
        connect(action, &QAction::triggered, this, [this, index, act = entry.action] {
            // Entries bypass trigger, so the row's rule is asked here, with the state at the
            // click.
            if (table_[index].isEnabled(MenuState::of(model_))) act(model_);
        });
    }
}

// Merges a burst of signals into one pass: if a selection change emits three of them, the first
// queues a refresh and the other two return early. Queuing also lets the model finish its change
// before it is read.
void MenuCommands::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &MenuCommands::refresh, Qt::QueuedConnection);
}

void MenuCommands::refresh() {
    // Direct calls clear the flag too, so a pass still in the queue may run once more; that only
    // repeats the same work.
    refreshPending_ = false;
    const MenuState state = MenuState::of(model_);
    for (size_t i = 0; i < table_.size(); ++i) {
        QAction* action = actions_[i];
        if (!action) continue;
        const MenuCommand& row = table_[i];
        // Drops the changed and toggled signals these setters would emit, as the new values come
        // from the model and not from the user.
        const QSignalBlocker blocker(action);
        action->setText(row.title(state));
        action->setEnabled(row.isEnabled(state));
        if (row.checked) action->setChecked(row.checked(state));
    }
}

// Runs a plain or toggle row by index. The state is read anew because a shortcut can arrive after
// the model changed but before the queued refresh has disabled the action.
void MenuCommands::trigger(size_t index) {
    const MenuCommand& row = table_[index];
    const MenuState state = MenuState::of(model_);
    if (!row.isEnabled(state)) {
        // Qt flips a checkable action before it reports the click, so a refused toggle has to be
        // set back from the model.
        refresh();
        return;
    }
    // A shell name takes precedence over a model action, and without a hook it does nothing.
    if (!row.shellAction.isEmpty()) {
        if (hooks_) hooks_(row.shellAction);
    } else if (row.action) {
        row.action(model_, state);
    }
    // Shows the effect at once, and gives a toggle the check mark the model now stands for instead
    // of Qt's own flip.
    refresh();
}

// Compares with the text shown now, so a row whose title varies is found only under its current
// wording: "Reject" is not found while cropping. Preset entries are not in actions_ and can't be
// found here.
QAction* MenuCommands::findAction(const QString& title) const {
    for (QAction* action : actions_)
        if (action && action->text() == title) return action;
    return nullptr;
}

// Takes the translated name as it stands on the bar, and gives null for a name that has no menu.
QMenu* MenuCommands::menu(const QString& name) const {
    const qsizetype i = menuNames_.indexOf(name);
    return i >= 0 ? menus_[i].data() : nullptr;
}

} // namespace lumivale
