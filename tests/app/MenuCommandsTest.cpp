/*
 * Checks the menus first as a table and then as live actions on a menu bar. MenuState::of takes a
 * reading of the model, and each table row works out its title and whether it is enabled from that
 * reading. The live actions catch up with model changes through the event loop, so tests wait or
 * process events before looking at them, while a trigger is judged against the model as it is at
 * that moment. Actions write to the model or the settings, or pass a name to the shell callback.
 */
#include "app/MenuCommands.h"
#include "app/SettingsWindow.h"
#include "model/FileManager.h"

#include "AppTestSupport.h"

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

const QString photoMenu = "Photo";

// The menu as "title" lines, "—" for dividers, in table order.
QStringList layout(const QString& menu, const MenuState& state) {
    QStringList lines;
    for (const MenuCommand& row : MenuCommands::table()) {
        if (row.menu != menu) continue;
        // Dividers are told by their kind and never asked for a title.
        lines.append(row.kind == MenuCommand::Kind::divider ? QString("—") : row.title(state));
    }
    return lines;
}

// Finds the first row whose title in this state matches, or null. Titles depend on the state, so
// one row may answer to "Reject" in one state and "Swap Crop Orientation" in another. The rows are
// kept in a static copy, so the returned pointer stays good after the call.
const MenuCommand* row(const QString& title, const MenuState& state) {
    static std::vector<MenuCommand> rows = MenuCommands::table();
    for (const MenuCommand& c : rows)
        if (c.kind != MenuCommand::Kind::divider && c.title(state) == title) return &c;
    return nullptr;
}

QString keysOf(const MenuCommand& c) {
    QStringList keys;
    // Portable text keeps the key names the same in every locale. Two keys come out as "Del |
    // Backspace", and a row without keys as an empty string.
    for (const QKeySequence& k : c.keys) keys.append(k.toString(QKeySequence::PortableText));
    return keys.join(" | ");
}

} // namespace

TEST(MenuCommands, BuiltTitles) {
    EXPECT_EQ(MenuCommands::ratingTitle(0), "No Stars");
    EXPECT_EQ(MenuCommands::ratingTitle(1), "1 Star");
    EXPECT_EQ(MenuCommands::ratingTitle(2), "2 Stars");
    EXPECT_EQ(MenuCommands::ratingTitle(5), "5 Stars");
    EXPECT_EQ(MenuCommands::labelTitle("red"), "Red Label");
    EXPECT_EQ(MenuCommands::labelTitle("blue"), "Blue Label");

    struct Case {
        AppModel::Mode mode;
        qsizetype targets;
        QString title;
    } cases[] = {
        {AppModel::Mode::library, 3, "AI Denoise 3 Photos"}, {AppModel::Mode::library, 2, "AI Denoise 2 Photos"},
        {AppModel::Mode::library, 1, "AI Denoise"},          {AppModel::Mode::library, 0, "AI Denoise"},
        {AppModel::Mode::edit, 1, "AI Denoise"},             {AppModel::Mode::compare, 3, "AI Denoise"},
    };
    // The count shows only in the library and only from two targets up: 2 gives "AI Denoise 2
    // Photos", 1 and 0 give the bare title, and so does compare even with 3.
    for (const Case& c : cases) {
        MenuState s;
        s.mode = c.mode;
        s.targets = c.targets;
        EXPECT_EQ(MenuCommands::denoiseTitle(s), c.title);
    }
}

TEST(MenuCommands, EveryItemInOrderWithItsKeys) {
    // A default state gives the plain titles: "AI Denoise" without a count and "Reject" rather
    // than the crop wording.
    const MenuState state;
    // The whole list is compared, so a row that is added, moved or dropped, dividers included, has
    // to be changed here too.
    EXPECT_EQ(layout(photoMenu, state),
              QStringList({"Make Virtual Copy", "Delete Virtual Copy", "Delete…", "—", "Cull Helper…", "Map…", "—",
                           "AI Denoise", "Merge to HDR", "Merge to Panorama", "—", "Print…", "Export…", "Share Album…",
                           "Shared Albums…", "—", "Copy Settings",
                           "Paste Settings", "Paste Some Settings…", "Sync Settings…", "Auto Settings", "Apply Preset", "—", "No Stars", "1 Star", "2 Stars",
                           "3 Stars", "4 Stars", "5 Stars", "—", "Pick", "Reject", "Unflag", "—", "Red Label",
                           "Yellow Label", "Green Label", "Blue Label", "Go to the Next Photo After Rating",
                           "Hide Rejected Photos", "—", "Select All Photos", "—", "Reset All Edits"}));
    EXPECT_EQ(layout("File", state), QStringList({"Open Folder…", "Import from a Card…", "Move Over from Lightroom…", "—", "Quit"}));
    EXPECT_EQ(layout("Edit", state), QStringList({"Undo", "Redo", "—", "Preferences…"}));
    EXPECT_EQ(layout("Help", state), QStringList({"Keyboard Shortcuts", "—", "Check for Updates…", "About Lumivale"}));

    // An empty string here means that the item must have no shortcut.
    const std::pair<QString, QString> keys[] = {
        {"Open Folder…", "Ctrl+O"},       {"Quit", "Ctrl+Q"},           {"Preferences…", "Ctrl+,"},
        {"Make Virtual Copy", "Ctrl+'"},  {"Delete Virtual Copy", ""},  {"Delete…", "Del | Backspace"},
        {"No Stars", "0"},                {"5 Stars", "5"},             {"Pick", "P"},
        {"Reject", "X"},                  {"Unflag", "U"},              {"Red Label", "6"},
        {"Blue Label", "9"},              {"Select All Photos", "Ctrl+A"}, {"Keyboard Shortcuts", "Ctrl+/"},
        {"Check for Updates…", ""},       {"Hide Rejected Photos", ""},  {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Shift+Z"},         {"Copy Settings", "Ctrl+Shift+C"}, {"Paste Settings", "Ctrl+Shift+V"},
        {"Paste Some Settings…", "Ctrl+Alt+V"}, {"Sync Settings…", ""},
        {"Auto Settings", "Ctrl+U"},      {"Import from a Card…", "Ctrl+Shift+I"},      {"Reset All Edits", "Ctrl+Shift+R"}, {"Export…", "Ctrl+E"}, {"Share Album…", "Ctrl+Shift+S"}, {"Shared Albums…", "Ctrl+Shift+L"},
        {"Cull Helper…", "Ctrl+Shift+K"}, {"Map…", ""},
        {"Print…", "Ctrl+P"},             {"Merge to HDR", ""},         {"Merge to Panorama", ""},
        {"AI Denoise", ""},
    };
    for (const auto& [title, key] : keys) {
        const MenuCommand* c = row(title, state);
        ASSERT_TRUE(c) << title.toStdString();
        EXPECT_EQ(keysOf(*c), key) << title.toStdString();
    }
}

class MenuStates : public AppTest {};

// Each state of the model, and what the items read in it: title -> enabled.
TEST_F(MenuStates, EnabledAndTitlesFollowTheModel) {
    // setUp starts from three photos, all selected, in the library. expected names only the items
    // that matter to the case, and a title that is not in the menu in that state fails the test.
    struct Case {
        const char* name;
        std::function<void(AppModel&)> setUp;
        std::vector<std::pair<QString, bool>> expected;
    };
    // Added to the list of every case below. The one false entry is an item expected to be off
    // throughout.
    const std::vector<std::pair<QString, bool>> alwaysOn = {
        {"Open Folder…", true}, {"Keyboard Shortcuts", true}, {"Quit", true}, {"Preferences…", true},
        {"Undo", true}, {"Redo", true}, {"Move Over from Lightroom…", true},
        {"Check for Updates…", false}, {"Go to the Next Photo After Rating", true}, {"Hide Rejected Photos", true}};
    const std::vector<Case> cases = {
        {"all selected in the library", [](AppModel&) {},
         {{"Make Virtual Copy", true}, {"Delete Virtual Copy", false}, {"Delete…", true}, {"No Stars", true},
          {"Reject", true}, {"Blue Label", true}, {"Select All Photos", true}, {"Export…", true},
          {"Share Album…", true}, {"Shared Albums…", true}, {"Paste Settings", false}, {"Paste Some Settings…", true}, {"Sync Settings…", true}, {"Auto Settings", true}, {"Apply Preset", true}, {"Map…", true}, {"Cull Helper…", true},
          {"Print…", true}, {"Merge to HDR", true}, {"Merge to Panorama", true}, {"AI Denoise 3 Photos", true}}},
        {"settings copied", [](AppModel& m) { m.copySettings(); }, {{"Paste Settings", true}, {"Copy Settings", true}}},
        {"Auto running", [](AppModel& m) { m.setAutoBusy(2); }, {{"Auto Settings", false}}},
        {"nothing selected", [](AppModel& m) { m.setSelection({}); },
         {{"Make Virtual Copy", false}, {"Delete…", false}, {"3 Stars", false}, {"Pick", false}, {"Reject", false},
          {"Unflag", false}, {"Red Label", false}, {"Select All Photos", true}, {"Export…", false},
          {"Share Album…", false}, {"Shared Albums…", true}, {"Paste Some Settings…", false}, {"Sync Settings…", false}, {"Auto Settings", false}, {"Apply Preset", false}, {"Map…", true}, {"Cull Helper…", true},
          {"Merge to HDR", false}}},
        {"keyboard taken", [](AppModel& m) { m.setTypingInPanel(true); },
         {{"Make Virtual Copy", true}, {"Delete…", false}, {"1 Star", false}, {"Pick", false}, {"Green Label", false},
          {"Select All Photos", false}}},
        {"a keyboard-taking sheet", [](AppModel& m) { m.setShowExport(true); },
         {{"Delete…", false}, {"No Stars", false}, {"Select All Photos", false}}},
        {"compare", [](AppModel& m) { m.setMode(AppModel::Mode::compare); },
         {{"Delete…", false}, {"Pick", true}, {"Select All Photos", false}, {"Merge to HDR", false}}},
        {"edit, one focused photo", [](AppModel& m) { m.setMode(AppModel::Mode::edit); },
         {{"Delete…", true}, {"5 Stars", true}, {"Reject", true}, {"Select All Photos", false}, {"Print…", true},
          {"Merge to HDR", false}, {"Merge to Panorama", false}, {"AI Denoise", true}}},
        {"cropping", [](AppModel& m) {
             // Both calls are needed for the crop title: the next case sets the same aspect while
             // in the library and must still find "Reject".
             m.setMode(AppModel::Mode::edit);
             m.setCropFrameAspect(1.5);
         },
         {{"Swap Crop Orientation", true}, {"Pick", true}}},
        {"crop aspect left over in the library", [](AppModel& m) { m.setCropFrameAspect(1.5); },
         {{"Reject", true}}},
        {"busy", [](AppModel& m) { m.setMerging(QString("Merging ")); },
         {{"Make Virtual Copy", true}, {"Pick", true}, {"Merge to HDR", false}, {"Merge to Panorama", false},
          {"Print…", true}, {"AI Denoise 3 Photos", false}}},
        {"a virtual copy among the targets", [](AppModel& m) {
             // Selecting all again makes sure the new copy is among the targets, whatever was
             // selected after it was made.
             m.makeVirtualCopy();
             m.selectAll();
         },
         {{"Delete Virtual Copy", true}, {"Make Virtual Copy", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWithPhotos();
        c.setUp(*model);
        // The state is read straight from the model, so no events need to run between setUp and
        // the checks, unlike with the live actions further down.
        const MenuState state = MenuState::of(*model);
        auto expected = c.expected;
        expected.insert(expected.end(), alwaysOn.begin(), alwaysOn.end());
        for (const auto& [title, enabled] : expected) {
            const MenuCommand* command = row(title, state);
            ASSERT_TRUE(command) << title.toStdString();
            EXPECT_EQ(command->isEnabled(state), enabled) << title.toStdString();
        }
        // Ends this case's model before the next turn starts another.
        model.reset();
    }
}

TEST_F(MenuStates, EmptyScopeLeavesOnlyWhatNeedsNoPhotos) {
    start();
    const MenuState state = MenuState::of(*model);
    EXPECT_FALSE(state.hasPhotos);
    // Map and Cull Helper need photos in the scope but no selection: they are off here, yet on in
    // the "nothing selected" case above. Select All Photos stays on even with nothing to select.
    for (const char* title : {"Make Virtual Copy", "Delete…", "No Stars", "Pick", "Red Label", "Map…", "Cull Helper…"})
        EXPECT_FALSE(row(title, state)->isEnabled(state)) << title;
    for (const char* title : {"Open Folder…", "Keyboard Shortcuts", "Select All Photos"})
        EXPECT_TRUE(row(title, state)->isEnabled(state)) << title;
}

TEST_F(MenuStates, BusyAndDenoiseCountReadTheModel) {
    startWithPhotos();
    // The progress text is what makes the state busy. The title still counts the three targets,
    // although the item itself is disabled meanwhile.
    model->setMerging(QString("AI Denoise: photo "));
    const MenuState state = MenuState::of(*model);
    EXPECT_TRUE(state.busy);
    EXPECT_EQ(state.targets, 3);
    EXPECT_EQ(MenuCommands::denoiseTitle(state), "AI Denoise 3 Photos");
}

// The actions on a real menu bar: re-applied on changes, acting only while enabled.
class MenuActions : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startWithPhotos();
        // Built after the photos are open, so the actions start out enabled for three selected
        // photos. The callback records each name sent to the shell.
        commands = std::make_unique<MenuCommands>(*model, &bar, [this](const QString& name) { shell.append(name); });
    }
    // Ends the commands while the model and the bar they were built on are still there.
    void TearDown() override { commands.reset(); }
    QAction* act(const QString& title) {
        QAction* a = commands->findAction(title);
        EXPECT_TRUE(a) << title.toStdString();
        return a;
    }

    // Members are destroyed in reverse order, so commands, declared last, goes before the bar and
    // the list its callback writes to.
    QMenuBar bar;
    QStringList shell;
    std::unique_ptr<MenuCommands> commands;
};

TEST_F(MenuActions, LabelItemClearsWhenEveryTargetHasItElseGivesItToAll) {
    // Sets up the mixed case: with a.jpg red and two photos unlabelled, the next trigger must
    // paint all three, and only the one after that may clear them.
    model->setSelection({id("a.jpg")});
    act("Red Label")->trigger();
    EXPECT_EQ(photo("a.jpg").colorLabel, QString("red"));

    model->selectAll(); // some red: all become red
    act("Red Label")->trigger();
    for (const Photo& p : model->photos()) EXPECT_EQ(p.colorLabel, QString("red")) << p.fileName.toStdString();

    act("Red Label")->trigger(); // all red: cleared
    for (const Photo& p : model->photos()) EXPECT_EQ(p.colorLabel, std::nullopt) << p.fileName.toStdString();

    act("Green Label")->trigger();
    for (const Photo& p : model->photos()) EXPECT_EQ(p.colorLabel, QString("green"));
}

TEST_F(MenuActions, PartsSheetItemsOpenTheSheetInTheirMode) {
    model->selectAll();
    // Gives the selection a focused photo, which leaves two others to sync onto.
    model->setSelectedID(id("a.jpg"));
    act("Paste Some Settings…")->trigger();
    EXPECT_EQ(model->partsSheet(), PartsSheetMode::paste);
    // Closed between the steps, so the next check cannot pass on the sheet that the last item
    // opened.
    model->setPartsSheet(std::nullopt);
    act("Sync Settings…")->trigger();
    EXPECT_EQ(model->partsSheet(), PartsSheetMode::sync);
    model->setPartsSheet(std::nullopt);
    model->setSelection({id("a.jpg")}); // nothing to sync onto
    act("Sync Settings…")->trigger();
    EXPECT_EQ(model->partsSheet(), std::nullopt);
}

TEST_F(MenuActions, StatesFollowEveryChangeTheyRead) {
    // The pointers are kept because the same action is updated in place. Looking "Reject" up again
    // by title would fail once it reads "Swap Crop Orientation".
    QAction* pick = act("Pick");
    QAction* reject = act("Reject");
    QAction* hide = act("Hide Rejected Photos");
    EXPECT_TRUE(pick->isEnabled());

    model->setSelection({});
    EXPECT_TRUE(waitUntil([&] { return !pick->isEnabled(); }));
    model->selectAll();
    EXPECT_TRUE(waitUntil([&] { return pick->isEnabled(); }));

    model->setTypingInPanel(true);
    EXPECT_TRUE(waitUntil([&] { return !pick->isEnabled(); }));
    model->setTypingInPanel(false);

    model->setMode(AppModel::Mode::edit);
    model->setCropFrameAspect(1.5);
    EXPECT_TRUE(waitUntil([&] { return reject->text() == "Swap Crop Orientation"; }));
    // The crop aspect is still set at this point; leaving edit mode alone must bring the old title
    // back.
    model->setMode(AppModel::Mode::library);
    EXPECT_TRUE(waitUntil([&] { return reject->text() == "Reject"; }));

    model->setHideRejected(true);
    EXPECT_TRUE(waitUntil([&] { return hide->isChecked(); }));
}

TEST_F(MenuActions, AShortcutNeverActsOnAStateItsItemRefuses) {
    QAction* oneStar = act("1 Star");
    ASSERT_TRUE(oneStar->isEnabled());
    // The model changes and the key comes before the menu has caught up: the action checks again.
    model->setTypingInPanel(true);
    // No events have run since the change, so the action may still look enabled. Ratings that stay
    // at 0 show that the trigger asked the model and not the action's last known state.
    oneStar->trigger();
    EXPECT_EQ(ratings(), QList<qint64>({0, 0, 0}));

    model->setTypingInPanel(false);
    // Lets pending menu updates run first, because Qt ignores a trigger on a disabled action.
    QCoreApplication::processEvents();
    act("1 Star")->trigger();
    EXPECT_EQ(ratings(), QList<qint64>({1, 1, 1}));
}

TEST_F(MenuActions, TogglesShareTheirSettingWithTheSettingsWindow) {
    // The settings window needs a file manager; this one does nothing, so no folder opens during
    // the test.
    struct NoFiles : FileManager {
        void showFolder(const QString&) override {}
        void revealFile(const QString&) override {}
    } files;
    SettingsWindow window(*settings, files, scratch.path("Backups"));
    QCheckBox* box = nullptr;
    // The box is found by its text, which is worded differently from the menu item for the same
    // setting.
    for (QCheckBox* b : window.findChildren<QCheckBox*>())
        if (b->text() == "Go to the next photo after rating or flagging") box = b;
    ASSERT_TRUE(box);
    QAction* advance = act("Go to the Next Photo After Rating");
    EXPECT_FALSE(advance->isChecked());
    EXPECT_FALSE(box->isChecked());

    // From the menu to the window: the stored value, the box and the item itself must all have
    // changed by the time trigger returns.
    advance->trigger();
    EXPECT_EQ(settings->boolValue("autoAdvance"), true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(advance->isChecked());

    // The other way round, the stored value changes at once, but the menu item follows through the
    // event loop and has to be waited for.
    box->setChecked(false);
    EXPECT_EQ(settings->boolValue("autoAdvance"), false);
    EXPECT_TRUE(waitUntil([&] { return !advance->isChecked(); }));
}

TEST_F(MenuActions, PlatformItemsGoToTheShell) {
    act("Preferences…")->trigger();
    act("About Lumivale")->trigger();
    // This item is disabled, so triggering it must add nothing: the shell hears of the first two
    // only.
    act("Check for Updates…")->trigger();
    EXPECT_EQ(shell, QStringList({"preferences", "about"}));
    EXPECT_FALSE(act("Check for Updates…")->isEnabled());
}

TEST_F(MenuStates, ASubmenuIsRebuiltFromTheModelAndActsOnlyWhileEnabled) {
    startWithPhotos();
    MenuCommand names;
    // A submenu row made up for this test. Its entries are built from the model's photos and built
    // again whenever the signal in rebuiltOn is emitted.
    names.kind = MenuCommand::Kind::submenu;
    names.menu = photoMenu;
    names.title = [](const MenuState&) { return QString("Rate One"); };
    names.enabled = [](const MenuState& s) { return s.targets > 0; };
    names.rebuiltOn = &AppModel::photosChanged;
    names.entries = [](const AppModel& m) {
        std::vector<MenuCommand::Entry> entries;
        // Each entry keeps the photo's id by value, since the list it is read from is replaced
        // when another folder opens. The ampersand in the text is there to test escaping.
        for (const Photo& p : m.photos())
            entries.push_back({p.fileName + " & co", [id = p.id](AppModel& model) {
                                   // The entry selects its own photo before rating it, so it does
                                   // not depend on what was selected before.
                                   model.setSelection({id});
                                   model.setRating(4);
                               }});
        return entries;
    };
    QMenuBar bar;
    // The row is passed in as the whole table, which makes it action 0, and the shell callback is
    // left empty.
    MenuCommands commands(*model, &bar, {}, {names});
    QMenu* sub = commands.action(0)->menu<QMenu*>();
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->actions().size(), 3);
    // Qt reads a single & in a menu text as a shortcut mark, so it must be doubled to be shown.
    EXPECT_EQ(sub->actions()[1]->text(), "b.jpg && co");
    EXPECT_TRUE(commands.action(0)->isEnabled());

    // Another folder means other photos: the same submenu must now hold one entry in place of
    // three, so its actions are fetched afresh.
    open(makeFolder("more", {"d.jpg"}));
    ASSERT_EQ(sub->actions().size(), 1);
    model->setSelection({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(commands.action(0)->isEnabled());
    // Run unchecked, the entry would select d.jpg by itself and rate it 4. The rating stays 0
    // because the submenu's own condition, at least one target, is not met.
    sub->actions()[0]->trigger();
    EXPECT_EQ(photo("d.jpg").rating, 0);
    model->selectAll();
    // With d.jpg selected again the same entry goes through, with no events run in between.
    sub->actions()[0]->trigger();
    EXPECT_EQ(photo("d.jpg").rating, 4);
}
