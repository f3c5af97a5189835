// The library screen wired to a real model on a scratch catalog and a small folder of photos: clicks,
// keys, drags, the context menu, the new-collection alert and the main area's choice.
#include "browser/FilterBar.h"
#include "browser/GridCell.h"
#include "browser/LibraryScreen.h"
#include "browser/LibrarySidebar.h"
#include "browser/LibraryToolbar.h"
#include "browser/PhotoGrid.h"
#include "browser/SearchBox.h"
#include "controls/ElidedLabel.h"
#include "controls/PlainToolTip.h"
#include "model/EditingTestSupport.h"
#include "model/FileManager.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace lumivale::testing {
namespace {

// Keeps the paths handed to revealFile in call order, so a test can compare them with the photo's
// file. Calls to showFolder leave no trace here.
struct FakeFiles : FileManager {
    QStringList revealed;
    void showFolder(const QString&) override {}
    void revealFile(const QString& path) override { revealed.append(path); }
};

// Searches depth first: an action's own text is compared before its submenu is entered, and the
// first match wins. It returns null when nothing matches, so callers that trigger the result at
// once depend on the title being there.
QAction* findAction(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu(), title)) return inner;
    }
    return nullptr;
}

class LibraryScreenTest : public EditingTest {
protected:
    // The screen is built over the model that the base fixture supplies, so it is destroyed first,
    // before the base class cleans up.
    void TearDown() override {
        screen.reset();
        EditingTest::TearDown();
    }

    // A model on a folder of the named photos, and the screen over it, shown and active.
    AppModel& showWith(const QStringList& photoNames) {
        AppModel& m = startWith(photoNames);
        screen = std::make_unique<LibraryScreen>(m, &files);
        screen->resize(1000, 700);
        screen->show();
        // Keyboard focus belongs to the active window. The tests that move focus to the search box
        // need the window to be active before they send keys.
        QApplication::setActiveWindow(screen.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        settleScreen();
        return m;
    }

    // The order matters: the model's background work has to end first, because its results are
    // what the queued events then bring to the widgets. Reading the screen after only one of the
    // two steps could show the old state.
    void settleScreen() {
        EXPECT_TRUE(settle(*model));
        QCoreApplication::processEvents();
    }

    // The point is in the viewport's coordinates, which is why the clicks below are sent to the
    // viewport and not to the grid widget itself.
    QPoint centreOf(const QString& fileName) { return screen->grid().visualRect(id(fileName)).center(); }

    void click(const QString& fileName, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(screen->grid().viewport(), Qt::LeftButton, modifiers, centreOf(fileName));
    }

    // Returns a set, so the order of selection is not compared. Photos that share a file name
    // count once, and a selected id that is not among the model's photos is dropped without
    // notice.
    QSet<QString> selectedNames() {
        QSet<QString> names;
        for (const QString& selected : model->selection())
            for (const Photo& p : model->photos())
                if (p.id == selected) names.insert(p.fileName);
        return names;
    }

    // Tells three cases apart: no focus gives no value, a focus on a listed photo gives its name,
    // and a focus on an id the model no longer lists gives "?", which matches none of the expected
    // names.
    std::optional<QString> focusedName() {
        if (!model->selectedID()) return std::nullopt;
        for (const Photo& p : model->photos())
            if (p.id == *model->selectedID()) return p.fileName;
        return QString("?");
    }

    // The screen is given a pointer to this member. Being declared before the screen, it is also
    // destroyed after it.
    FakeFiles files;
    std::unique_ptr<LibraryScreen> screen;
};

TEST_F(LibraryScreenTest, ClicksSelectWithCtrlAndShift) {
    showWith({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    click("a.jpg");
    EXPECT_EQ(selectedNames(), QSet<QString>({"a.jpg"}));
    // Ctrl adds c to the selection and moves the focus to it, which sets up the two clicks that
    // follow.
    click("c.jpg", Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), QSet<QString>({"a.jpg", "c.jpg"}));
    EXPECT_EQ(focusedName(), "c.jpg");
    click("a.jpg", Qt::ControlModifier); // out again; the focus stays on c
    EXPECT_EQ(selectedNames(), QSet<QString>({"c.jpg"}));
    // The focus c is the fixed end of the range, so a Shift click on a runs backwards over b and
    // takes in all three, while the focus itself stays on c.
    click("a.jpg", Qt::ShiftModifier); // the range from the focus
    EXPECT_EQ(selectedNames(), QSet<QString>({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(focusedName(), "c.jpg");
    click("d.jpg");
    EXPECT_EQ(selectedNames(), QSet<QString>({"d.jpg"}));
    // A double click opens the photo alone on the edit screen.
    QTest::mouseDClick(screen->grid().viewport(), Qt::LeftButton, {}, centreOf("b.jpg"));
    EXPECT_EQ(model->mode(), AppModel::Mode::edit);
    EXPECT_EQ(selectedNames(), QSet<QString>({"b.jpg"}));
    EXPECT_EQ(focusedName(), "b.jpg");
}

TEST_F(LibraryScreenTest, ReturnEAndDEditTheFocusedPhoto) {
    AppModel& m = showWith({"a.jpg", "b.jpg"});
    // Each pass starts with a and b selected and the focus on b, the last one clicked. Editing
    // must then narrow the selection to b, so the key acts on the focus and not on the whole
    // selection.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_E, Qt::Key_D}) {
        SCOPED_TRACE(int(key));
        // The pass before left the model in edit mode, and the clicks need the library's grid
        // again.
        m.setMode(AppModel::Mode::library);
        click("a.jpg");
        click("b.jpg", Qt::ControlModifier);
        QTest::keyClick(screen.get(), key);
        EXPECT_EQ(m.mode(), AppModel::Mode::edit);
        EXPECT_EQ(selectedNames(), QSet<QString>({"b.jpg"}));
    }
    // Without a focused photo the keys do nothing.
    m.setMode(AppModel::Mode::library);
    // The selection and the focus are separate values in the model, so both are emptied to reach
    // the state with no focused photo.
    m.setSelection({});
    m.setSelectedID(std::nullopt);
    QTest::keyClick(screen.get(), Qt::Key_E);
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
}

TEST_F(LibraryScreenTest, ArrowsMoveTheFocusOnlyWhileNothingElseHasTheKeyboard) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    click("a.jpg");
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(focusedName(), "b.jpg");

    // The search box with the keyboard: the arrows move its cursor, not the focus.
    QLineEdit* field = screen->filterBar().searchBox()->field();
    field->setFocus();
    // The focus change has to be delivered before the model's typing flag is read on the next
    // line.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.typingInPanel());
    QTest::keyClicks(field, "jpg"); // every photo still passes
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Right);
    // This key goes to the screen itself and not to the field, so it is the screen that must hold
    // back while the field has the keyboard.
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(focusedName(), "b.jpg");
    EXPECT_EQ(m.filter().text, "jpg");
    // Even when a field failed to tell the model it has the keyboard.
    m.setTypingInPanel(false);
    // With the flag forced off, only the real keyboard focus in the field is left to stop the
    // arrow. Had Left been taken, the focus would have gone from b to a.
    QTest::keyClick(screen.get(), Qt::Key_Left);
    EXPECT_EQ(focusedName(), "b.jpg");
    // Puts back the neutral state for the next steps: the text and the filter are emptied, the
    // field gives up the keyboard and the screen takes it. Otherwise the field, and not the
    // sheets, could be what blocks the arrows below.
    field->clear();
    field->clearFocus();
    QCoreApplication::processEvents();
    m.setFilter(PhotoFilter());
    settleScreen();
    screen->setFocus();

    // A sheet that modalActive does not count (the map) still keeps the keys away.
    m.setShowMap(true);
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(focusedName(), "b.jpg");
    m.setShowMap(false);
    // An error message must block the arrows just as the map does. The map is closed first, so the
    // message is the only thing in the way.
    m.setErrorMessage(QString("Something"));
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(focusedName(), "b.jpg");
    m.setErrorMessage(std::nullopt);

    // The same key works once the map and the message are gone, which shows that they caused the
    // refusals above and not some lasting loss of the keyboard.
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(focusedName(), "c.jpg");
    QTest::keyClick(screen.get(), Qt::Key_Right); // held at the end
    EXPECT_EQ(focusedName(), "c.jpg");
    EXPECT_EQ(selectedNames(), QSet<QString>({"c.jpg"}));
}

TEST_F(LibraryScreenTest, CComparesOnlyWithAFocusAndAFreeKeyboard) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    m.setSelection({});
    m.setSelectedID(std::nullopt);
    QTest::keyClick(screen.get(), Qt::Key_C); // nothing focused
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
    EXPECT_FALSE(screen->toolbar().button("Compare")->isEnabled());

    click("c.jpg"); // the last photo alone: fewer than two to compare
    QTest::keyClick(screen.get(), Qt::Key_C);
    EXPECT_EQ(m.mode(), AppModel::Mode::library);

    // From here a has a neighbour to be compared with, so the open sheet is the one reason left
    // for C to do nothing.
    click("a.jpg");
    m.setShowCull(true); // a sheet modalActive does not count
    QTest::keyClick(screen.get(), Qt::Key_C);
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
    m.setShowCull(false);
    QTest::keyClick(screen.get(), Qt::Key_C);
    EXPECT_EQ(m.mode(), AppModel::Mode::compare);
    // Only a was selected, so the comparison takes the photo after it as the second one. That is
    // also why c, the last in the list, had nothing to compare with.
    EXPECT_EQ(m.compareIDs(), QStringList({id("a.jpg"), id("b.jpg")}));
    m.setMode(AppModel::Mode::library);
}

TEST_F(LibraryScreenTest, ArrowsCollapseASelection) {
    showWith({"a.jpg", "b.jpg", "c.jpg"});
    click("a.jpg");
    click("b.jpg", Qt::ControlModifier);
    click("c.jpg", Qt::ControlModifier);
    // Taking a out and putting it in again moves the focus onto it while the selection ends at
    // three photos. Without this the focus would be on c, where Right has nowhere to go.
    click("a.jpg", Qt::ControlModifier);
    click("a.jpg", Qt::ControlModifier); // a focused among three
    ASSERT_EQ(selectedNames().size(), 3);
    // The step is counted from the focused photo: one to the right of a is b, and b alone replaces
    // the three.
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(selectedNames(), QSet<QString>({"b.jpg"}));
}

TEST_F(LibraryScreenTest, DragsCarryTheSelectionOrThePhoto) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    click("a.jpg");
    click("b.jpg", Qt::ControlModifier);
    const QSet<QString> both = {id("a.jpg"), id("b.jpg")};
    // Dragging a photo that is part of the selection carries the whole selection. The comparison
    // is made on sets, since the order of the ids is not what is checked here.
    const QStringList payload = GridCell::dragPayload(m, photo("a.jpg"));
    EXPECT_EQ(QSet<QString>(payload.begin(), payload.end()), both);
    // A photo outside the selection travels alone, and the selected a and b are not added to it.
    EXPECT_EQ(GridCell::dragPayload(m, photo("c.jpg")), QStringList{id("c.jpg")});
    click("c.jpg");
    EXPECT_EQ(GridCell::dragPayload(m, photo("c.jpg")), QStringList{id("c.jpg")}); // a selection of one

    // The caller owns the returned data. The ids are joined by line feeds and stored twice, as
    // plain text and under the grid's own type, and the two must stay equal.
    std::unique_ptr<QMimeData> data(GridCell::mimeData({id("a.jpg"), id("b.jpg")}));
    EXPECT_EQ(data->text(), id("a.jpg") + "\n" + id("b.jpg"));
    EXPECT_EQ(QString::fromUtf8(data->data(GridCell::photoIDsMimeType)), data->text());
}

TEST_F(LibraryScreenTest, TheContextMenuOfAnUnselectedPhotoActsOnItAlone) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    click("a.jpg");
    click("b.jpg", Qt::ControlModifier);
    {
        // The menu is built for c while a and b are selected, so its entries must come from c
        // alone. The block ends the menu's life before the clicks further down change the
        // selection.
        std::unique_ptr<QMenu> menu(GridCell::contextMenu(m, photo("c.jpg"), &files, nullptr));
        EXPECT_EQ(findAction(menu.get(), "Remove from This Collection"), nullptr); // not in a collection
        EXPECT_EQ(findAction(menu.get(), "Delete Virtual Copy"), nullptr);
        EXPECT_EQ(findAction(menu.get(), "To HDR (a bracket of exposures)"), nullptr); // merges need it selected
        findAction(menu.get(), "Make Virtual Copy")->trigger();
    }
    settleScreen();
    EXPECT_EQ(selectedNames(), QSet<QString>({"c.jpg"}));
    EXPECT_EQ(focusedName(), "c.jpg");
    // Three photos plus one copy make four. Had the action run on the old selection of a and b,
    // there would be five.
    EXPECT_EQ(m.photos().size(), 4); // one copy, of c only

    // On a selected photo the menu acts on the whole selection.
    click("a.jpg");
    click("b.jpg", Qt::ControlModifier);
    // These are the ids a menu acts on: the whole selection for a photo inside it, and just the
    // photo itself for one outside, as with c below.
    const QStringList targets = GridCell::menuTargets(m, photo("a.jpg"));
    EXPECT_EQ(QSet<QString>(targets.begin(), targets.end()), QSet<QString>({id("a.jpg"), id("b.jpg")}));
    EXPECT_EQ(GridCell::menuTargets(m, photo("c.jpg")), QStringList{id("c.jpg")});
    {
        std::unique_ptr<QMenu> menu(GridCell::contextMenu(m, photo("a.jpg"), &files, nullptr));
        // The submenu's title carries the number of targets, so it is found under this exact text
        // only while two photos are selected.
        QAction* merge = findAction(menu.get(), "Merge 2 Photos");
        ASSERT_NE(merge, nullptr);
        ASSERT_NE(merge->menu(), nullptr);
        QStringList merges;
        // The whole list is compared, so an added, missing or reordered merge command makes the
        // test fail.
        for (QAction* action : merge->menu()->actions()) merges.append(action->text());
        EXPECT_EQ(merges, QStringList({"To HDR (a bracket of exposures)", "To a Panorama (overlapping frames, in order)"}));
    }

    // "Show in Files" goes to the file manager with the photo's file.
    std::unique_ptr<QMenu> menu(GridCell::contextMenu(m, photo("b.jpg"), &files, nullptr));
    findAction(menu.get(), "Show in Files")->trigger();
    EXPECT_EQ(files.revealed, QStringList{photo("b.jpg").url()});
}

TEST_F(LibraryScreenTest, AddingToACollectionLeavesTheSelectionAlone) {
    AppModel& m = showWith({"a.jpg", "b.jpg"});
    // The collection starts empty, so the count of 1 at the end can only come from the menu
    // action.
    m.createCollection("Trip", {});
    settleScreen();
    ASSERT_EQ(m.collections().size(), 1);
    click("a.jpg");
    {
        std::unique_ptr<QMenu> menu(GridCell::contextMenu(m, photo("b.jpg"), &files, nullptr));
        // The entry for a collection carries the collection's name and sits in a submenu, which
        // findAction searches as well. The target is b, while a is the selected photo and must
        // stay so.
        findAction(menu.get(), "Trip")->trigger();
    }
    settleScreen();
    EXPECT_EQ(selectedNames(), QSet<QString>({"a.jpg"}));
    EXPECT_EQ(m.collections().first().count, 1);

    // New Collection… asks for the name of a collection of the menu's targets.
    std::unique_ptr<QMenu> menu(GridCell::contextMenu(m, photo("b.jpg"), &files, nullptr));
    findAction(menu.get(), "New Collection…")->trigger();
    // The action only leaves the target ids in the model. The selected a is not among them,
    // because the menu was opened on the unselected b.
    EXPECT_EQ(m.pendingCollectionIDs(), QStringList{id("b.jpg")});
}

TEST_F(LibraryScreenTest, TheStackButtonOpensAndClosesItsStack) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    m.setCullResults({}, {a, b}, {a}, {}, {});
    // The first map takes a and b to the id that stands for their stack, here a, and the second
    // gives that stack's size. The 2 comes back in the tooltip text below.
    m.setStacks({{a, a}, {b, a}}, {{a, 2}});
    m.setStacksOn(true);
    settleScreen();
    // While the stack is closed only a stands for it, so b is left out of the list. The photo c
    // belongs to no stack and stays.
    EXPECT_EQ(visibleNames(), QStringList({"a.jpg", "c.jpg"}));
    // The button's place is worked out from the cell's rectangle, so its centre is already in
    // viewport coordinates and can be clicked as it is.
    const QRect cell = screen->grid().visualRect(a);
    const GridCell::Look look = GridCell::look(m, photo("a.jpg"));
    const auto button = GridCell::stackButton(look, QRectF(cell));
    ASSERT_TRUE(button);
    EXPECT_EQ(GridCell::toolTipAt(photo("a.jpg"), look, QRectF(cell), screen->grid().layout().boxHeight(), button->center()),
              "2 look-alike photos. Click to see them all.");
    // Selecting c first makes a stray selection visible: if the press on the button also counted
    // as a click on a, the last check would find a instead of c.
    click("c.jpg");
    QTest::mouseClick(screen->grid().viewport(), Qt::LeftButton, {}, button->center().toPoint());
    settleScreen();
    EXPECT_TRUE(m.openStacks().contains(a));
    EXPECT_EQ(visibleNames(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(selectedNames(), QSet<QString>({"c.jpg"})); // the button is not a click on the photo
}

TEST_F(LibraryScreenTest, TheNewCollectionAlertSavesOrKeepsTheName) {
    AppModel& m = showWith({"a.jpg", "b.jpg"});
    // Setting the pending ids is what raises the alert; no button is pressed in this test.
    m.setPendingCollectionIDs(QStringList{id("a.jpg")});
    settleScreen();
    ASSERT_TRUE(screen->newCollectionAlert());
    EXPECT_TRUE(m.modalActive());
    auto* field = screen->newCollectionAlert()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), "Name");
    field->setText("Spring");
    screen->newCollectionAlert()->reject(); // Cancel: the name stays for next time
    settleScreen();
    // Cancelling clears the pending ids but keeps the typed name, so the same alert can be raised
    // again and starts with "Spring".
    EXPECT_FALSE(m.pendingCollectionIDs());
    EXPECT_EQ(screen->newCollectionName(), "Spring");

    m.setPendingCollectionIDs(QStringList{id("a.jpg")});
    settleScreen();
    ASSERT_TRUE(screen->newCollectionAlert());
    EXPECT_EQ(screen->newCollectionAlert()->findChild<QLineEdit*>()->text(), "Spring");
    screen->newCollectionAlert()->accept();
    settleScreen();
    EXPECT_FALSE(m.pendingCollectionIDs());
    // Saving clears both the pending ids and the name, so the next alert would start empty.
    EXPECT_EQ(screen->newCollectionName(), "");
    ASSERT_EQ(m.collections().size(), 1);
    EXPECT_EQ(m.collections().first().name, "Spring");
    EXPECT_EQ(m.collections().first().count, 1);

    // A name of spaces creates nothing and still empties the field.
    m.setPendingCollectionIDs(QStringList{});
    settleScreen();
    screen->newCollectionAlert()->findChild<QLineEdit*>()->setText("   ");
    screen->newCollectionAlert()->accept();
    settleScreen();
    // The count stays at 1, the "Spring" made earlier, so the blank name added nothing.
    EXPECT_EQ(m.collections().size(), 1);
    EXPECT_EQ(screen->newCollectionName(), "");
}

TEST_F(LibraryScreenTest, TitleAndMainAreaFollowTheVisibleList) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    EXPECT_EQ(screen->currentWindowTitle(), "shoot \u2014 3 photos");
    EXPECT_TRUE(screen->grid().isVisible());
    PhotoFilter filter;
    // No photo here has been given a rating, so a minimum of five stars hides all three and the
    // main area has to show something other than the grid.
    filter.minRating = 5;
    m.setFilter(filter);
    settleScreen();
    // The title names both numbers only while the filter hides something. With all three photos
    // visible it is back to the plain count.
    EXPECT_EQ(screen->currentWindowTitle(), "shoot \u2014 0 of 3 photos");
    EXPECT_FALSE(screen->grid().isVisible());
    QPushButton* all = nullptr;
    // The button is looked up by its text among the visible ones, so a hidden button with the same
    // text is not pressed by mistake.
    for (auto* button : screen->findChildren<QPushButton*>())
        if (button->text() == "Show all" && button->isVisible()) all = button;
    ASSERT_TRUE(all);
    all->click();
    settleScreen();
    EXPECT_TRUE(m.filter().isDefault());
    EXPECT_EQ(screen->currentWindowTitle(), "shoot \u2014 3 photos");
    EXPECT_TRUE(screen->grid().isVisible());
}

TEST_F(LibraryScreenTest, ToolbarSetsTheSizeAndTheSortAndRaisesSheetsOnce) {
    AppModel& m = showWith({"a.jpg", "b.jpg"});
    LibraryToolbar& bar = screen->toolbar();
    // The slider clamps what it is given, and the model receives the clamped value: 500 ends at
    // 360, and 50 ends at 120.
    bar.sizeSlider()->setValue(500);
    EXPECT_EQ(m.thumbSize(), 360);
    bar.sizeSlider()->setValue(50);
    EXPECT_EQ(m.thumbSize(), 120);

    QMenu* sort = bar.sortButton()->menu();
    findAction(sort, "File name")->trigger();
    EXPECT_EQ(m.sortKey(), SortKey::name);
    EXPECT_TRUE(m.sortAscending());
    // The names of the two directions follow the sort key. Sorting by file name offers Ascending
    // and Descending, and a wording meant for dates must be absent.
    EXPECT_TRUE(findAction(sort, "Ascending"));
    EXPECT_TRUE(findAction(sort, "Descending"));
    EXPECT_FALSE(findAction(sort, "Oldest first"));
    findAction(sort, "Descending")->trigger();
    EXPECT_FALSE(m.sortAscending());

    // Export needs a target photo; a second raise notifies nobody.
    m.setSelection({});
    settleScreen();
    EXPECT_FALSE(bar.button("Export")->isEnabled());
    EXPECT_FALSE(bar.button("Share Album")->isEnabled());
    // Export and Share Album work on target photos, so they go dark without a selection. Shared
    // Albums needs none and stays usable.
    EXPECT_TRUE(bar.button("Shared Albums")->isEnabled());
    click("a.jpg");
    EXPECT_TRUE(bar.button("Export")->isEnabled());
    EXPECT_TRUE(bar.button("Share Album")->isEnabled());
    bar.button("Shared Albums")->click();
    EXPECT_TRUE(m.showSharedAlbums());
    m.setShowSharedAlbums(false);
    // The flag is down at this point, so the first call raises it and sends one signal. The second
    // call finds it already up, and the count stays at 1.
    QSignalSpy raised(&m, &AppModel::showExportChanged);
    LibraryToolbar::raiseFlag(m, &AppModel::showExport, &AppModel::setShowExport);
    LibraryToolbar::raiseFlag(m, &AppModel::showExport, &AppModel::setShowExport);
    EXPECT_EQ(raised.count(), 1);
    m.setShowExport(false);
}

// At the main window's least size with the sidebar shown, every control of the filter bar keeps its whole
// text, whatever the filter shows: the search box narrows first, then the chips shorten.
TEST_F(LibraryScreenTest, TheFilterBarFitsTheSmallestWindow) {
    AppModel& m = showWith({"a.jpg", "b.jpg", "c.jpg"});
    // The sidebar takes its width from the same window, so the tightest case for the filter bar is
    // reached only while it is shown.
    ASSERT_TRUE(m.sidebarShown());
    screen->resize(1000, 640);
    settleScreen();
    // A window whose content needs more room may refuse to shrink. Stopping here keeps the
    // measurements below from passing on a window wider than intended.
    ASSERT_EQ(screen->width(), 1000);
    m.select(photo("b.jpg"), {});
    m.setFlag(-1);
    m.setStacksOn(true);
    FilterBar& bar = screen->filterBar();
    // A case edits a fresh default filter and says whether the bar should then break into two
    // rows. The first field only names the case in a failure message.
    struct Case {
        const char* what;
        std::function<void(PhotoFilter&)> change;
        bool twoRows;
    } cases[] = {
        {"nothing", [](PhotoFilter&) {}, false},
        {"everything",
         [this](PhotoFilter& f) {
             f.place = QSet<QString>{id("a.jpg"), id("c.jpg")};
             f.issue = CullIssue::similar;
             f.flag = FlagFilter::unflagged;
             f.minRating = 3;
             f.editedOnly = true;
             f.label = "blue";
             f.text = "a search of many words";
         },
         true},
        {"a place", [this](PhotoFilter& f) { f.place = QSet<QString>{id("a.jpg"), id("c.jpg")}; }, true},
    };
    for (const Case& c : cases) {
        PhotoFilter filter;
        c.change(filter);
        m.setFilter(filter);
        // The bar is refreshed for the new filter first, and settling then lets the layout run, so
        // the sizes read below belong to this case and not to the one before.
        bar.refresh();
        settleScreen();
        ASSERT_EQ(screen->width(), 1000) << c.what;
        ASSERT_LE(bar.width(), screen->width() - screen->sidebar().width()) << c.what;
        EXPECT_EQ(bar.twoRows(), c.twoRows) << c.what;
        // If the bar's own minimum were larger than the width it was given, its controls would be
        // squeezed or cut off.
        EXPECT_LE(bar.minimumSizeHint().width(), bar.width()) << c.what;
        int checked = 0;
        for (QWidget* w : bar.findChildren<QWidget*>()) {
            // Visibility is asked relative to the bar, so controls that the present filter hides
            // are left out of the measuring.
            if (!w->isVisibleTo(&bar)) continue;
            // Controls may sit several levels down, so their corner is mapped to the bar before
            // the two rectangles are compared.
            const QRect area(w->mapTo(&bar, QPoint(0, 0)), w->size());
            EXPECT_TRUE(bar.rect().contains(area)) << c.what << " " << w->metaObject()->className();
            QString text;
            // This type is tried before QLabel because its rule is looser: it may shrink down to
            // its minimum, but a shortened text must then be given in full by the tooltip.
            if (auto* label = qobject_cast<ElidedLabel*>(w)) {
                text = label->fullText();
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << c.what;
                if (label->text() != text) {
                    EXPECT_EQ(label->toolTip(), plainToolTip(text)) << c.what;
                }
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
                // A plain label cannot shorten its text, so it needs the full width it asks for.
                // The same goes for the buttons below.
                EXPECT_GE(w->width(), w->sizeHint().width()) << c.what << " " << text.toStdString();
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                text = button->text();
                EXPECT_GE(w->width(), w->sizeHint().width()) << c.what << " " << text.toStdString();
            } else {
                // Other widgets only have to lie inside the bar and do not count towards the
                // number checked.
                continue;
            }
            ++checked;
        }
        // Guards against an empty pass: if the loop found few or no controls, the checks inside it
        // would hold without proving anything.
        EXPECT_GE(checked, 14) << c.what;
    }
    // With room to spare: one row, the search box whole.
    screen->resize(1600, 640);
    settleScreen();
    EXPECT_FALSE(bar.twoRows());
    EXPECT_EQ(bar.searchBox()->width(), SearchBox::fullWidth);
}

} // namespace
} // namespace lumivale::testing
