/*
 * Drives a real MainWindow over the fixture's AppModel with synthetic keys, clicks, drops and
 * links, and checks that window and model stay in step. Model flags open sheets and alerts, and
 * closing one of those clears its flag, so the tests work from both ends. Much of this happens
 * through the event loop, which is why they poll with a time limit before looking at a result. A
 * test first starts the model, then opens the window on it. Keys go to whatever holds the
 * keyboard, so the tests wait for the right window to be active before typing.
 */
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/InstanceGuard.h"
#include "app/RootView.h"

#include "controls/AlertStyle.h"
#include "sheets/SavePresetSheetView.h"
#include "sheets/SettingsPartsSheet.h"
#include "sheets/SettingsPartsSheetView.h"
#include "app/ShortcutsSheet.h"
#include "browser/CompareView.h"
#include "edit/EditCanvas.h"
#include "edit/EditView.h"
#include "edit/ToolRail.h"
#include "model/EditController.h"
#include "model/EditSession.h"
#include "model/PanelTab.h"
#include "panel/AdjustPanel.h"
#include "panel/CropPanel.h"
#include "panel/CustomRatioRow.h"
#include "panel/KeywordField.h"
#include "panel/LookPicker.h"

#include "AppTestSupport.h"
#include "support/TestFiles.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// The caller owns the result, which has no parent; the tests put it in a unique_ptr.
QMimeData* files(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Every flag of the model that a sheet, dialog or alert stands for, and whether it is up.
std::vector<std::pair<const char*, bool>> flags(const AppModel& m) {
    // The names only serve failure messages. The first raised flag in this order is the one
    // reported.
    return {{"showExport", m.showExport()},       {"showSavePreset", m.showSavePreset()},
            {"partsSheet", m.partsSheet().has_value()}, {"showShare", m.showShare()},
            {"showShortcuts", m.showShortcuts()}, {"showSharedAlbums", m.showSharedAlbums()},
            {"showCull", m.showCull()},           {"showLightroom", m.showLightroom()},
            {"showCardImport", m.showCardImport()}, {"showMap", m.showMap()},
            {"confirmDelete", m.confirmDelete()}, {"errorMessage", m.errorMessage().has_value()}};
}

} // namespace

// Holds the window and the helpers that act on it. open() dereferences model, so a test must call
// start() or startWithPhotos() before it.
class Window : public AppTest {
protected:
    void open() {
        // The window's callback is given an empty body, so whatever it is called with has no
        // effect here.
        window = std::make_unique<MainWindow>(*model, [](const QString&) {});
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // A failed assertion here leaves only open(), not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The offscreen platform has no window manager to give the window back its focus when a sheet closes.
    bool reactivate() {
        // Returns whether the window became active, so that callers can stop before typing into
        // the wrong place.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        return waitUntil([&] { return QApplication::activeWindow() == window.get(); });
    }
    void TearDown() override {
        // The window was built on *model, so it must be gone before the base fixture tears down
        // its own state.
        window.reset();
        AppTest::TearDown();
    }
    RootView& root() { return window->rootView(); }
    // Asked afresh on each call, because sheets come and go with the event loop and a kept pointer
    // could dangle. With no sheet up the result is null, which the tests also use to see that one
    // has closed.
    QDialog* sheet() {
        const QList<QDialog*> up = root().presentedSheets();
        return up.isEmpty() ? nullptr : up.first();
    }
    // A key as the user types it: to whatever has the keyboard, an open popup first.
    void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Tried in order: the focused widget inside an open popup, the popup itself, the focused
        // widget, the active window. The popup has to come first because keyClick sends straight
        // to the widget it is given, and the focus widget may still be one behind the popup.
        QWidget* target = QApplication::activePopupWidget();
        if (target && target->focusWidget()) target = target->focusWidget();
        if (!target) target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // Lets work queued by the key run, so callers can often check the outcome at once.
        QCoreApplication::processEvents();
    }
    // The edit screen on the first photo, shown and laid out.
    EditView& edit() {
        // The photo is chosen before the mode changes, so the edit screen opens on a.jpg even when
        // an earlier round ended on another photo.
        model->setSelection({id("a.jpg")});
        model->setSelectedID(id("a.jpg"));
        model->setMode(AppModel::Mode::edit);
        EditView* view = root().editView();
        EXPECT_TRUE(view);
        EXPECT_TRUE(waitUntil([&] { return view->isVisible(); }));
        view->refreshNow();
        return *view;
    }
    // Looks the child up again on each poll, since a panel may be created only after the action
    // that shows it. If none turns up in time the result is null, so callers assert on it.
    template <typename T> T* waitForChild(QWidget& parent) {
        T* found = nullptr;
        waitUntil([&] {
            found = parent.findChild<T*>();
            return found && found->isVisible();
        });
        return found;
    }
    // Null both when nothing is presented and when the sheet in front is not a message box, so
    // waiting for it to be non-null also checks the kind.
    QMessageBox* box() { return qobject_cast<QMessageBox*>(sheet()); }
    // Needs an alert to be up, as box() is dereferenced. The label must match exactly; otherwise
    // the result is null.
    QPushButton* button(const QString& text) {
        for (QAbstractButton* b : box()->buttons())
            if (b->text() == text) return static_cast<QPushButton*>(b);
        return nullptr;
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(Window, OpensAtItsSizeWithTheLibraryPage) {
    start();
    open();
    EXPECT_EQ(window->windowTitle(), "Lumivale");
    EXPECT_EQ(window->size(), QSize(1440, 900));
    EXPECT_EQ(window->minimumSize(), QSize(1000, 640));
    EXPECT_EQ(root().pages()->currentIndex(), 0);
    // The page is switched within setMode, so no wait is needed before looking at it.
    model->setMode(AppModel::Mode::compare);
    EXPECT_TRUE(qobject_cast<CompareView*>(root().pages()->currentWidget()));
}

TEST_F(Window, AFlagOpensItsSheetAndClosingClearsIt) {
    start();
    open();
    model->setShowShortcuts(true);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    // Visible is not enough: until the sheet is the active window, Return could go to the main
    // window instead.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet(); }));
    EXPECT_TRUE(qobject_cast<ShortcutsSheet*>(sheet()));
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    type(Qt::Key_Return);
    // Here the change runs from the sheet back to the model: closing it must lower the flag that
    // raised it.
    EXPECT_TRUE(waitUntil([&] { return !model->showShortcuts(); }));
    EXPECT_EQ(sheet(), nullptr);

    // Cleared elsewhere, the sheet goes; raised again, it comes back.
    model->setShowShortcuts(true);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    model->setShowShortcuts(false);
    EXPECT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    model->setShowShortcuts(true);
    EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
}

TEST_F(Window, SingleKeysActOnlyWithNoSheetUpAndNoTextField) {
    startWithPhotos();
    open();
    // Free keyboard: the keys reach the photos.
    type(Qt::Key_2);
    // The one key rated three photos, so 2 is the baseline that the later checks compare with.
    EXPECT_EQ(ratings(), QList<qint64>({2, 2, 2}));

    // A sheet up: nothing reaches the photos.
    model->setShowShortcuts(true);
    ASSERT_TRUE(waitUntil([&] { return sheet() && QApplication::activeWindow() == sheet(); }));
    // A key that got through would show: 4 would change the ratings from 2, while the flags and
    // colour labels checked below must still be unset. Delete would raise confirmDelete.
    for (int key : {int(Qt::Key_4), int(Qt::Key_P), int(Qt::Key_X), int(Qt::Key_U), int(Qt::Key_7)}) type(key);
    type(Qt::Key_Delete);
    EXPECT_EQ(ratings(), QList<qint64>({2, 2, 2}));
    for (const Photo& p : model->photos()) {
        EXPECT_EQ(p.flag, 0);
        EXPECT_EQ(p.colorLabel, std::nullopt);
    }
    EXPECT_FALSE(model->confirmDelete());
    model->setShowShortcuts(false);
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    // Without this the next keys would have no active main window to reach.
    ASSERT_TRUE(reactivate());

    // A text field with the keyboard takes the keys, Ctrl+Z included, and the photos keep theirs.
    auto* field = new QLineEdit(root().pages()->currentWidget());
    field->show();
    field->setFocus();
    int undos = 0;
    // Gives the window a Ctrl+Z shortcut of its own to compete with the field. The counter stays
    // at 0 only if the field claims the key before the shortcut fires.
    auto* undo = new QAction(window.get());
    undo->setShortcut(QKeySequence::Undo);
    window->addAction(undo);
    QObject::connect(undo, &QAction::triggered, [&] { ++undos; });
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    for (int key : {int(Qt::Key_4), int(Qt::Key_P), int(Qt::Key_X), int(Qt::Key_U)}) type(key);
    EXPECT_EQ(field->text(), "4pxu");
    // Backspace turns "4pxu" into "4px". Delete then has nothing to remove, as the cursor is at
    // the end, and Ctrl+A only selects, so the one change left for Ctrl+Z to undo is the
    // Backspace.
    type(Qt::Key_Backspace);
    type(Qt::Key_Delete);
    type(Qt::Key_A, Qt::ControlModifier);
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 0);
    EXPECT_EQ(field->text(), "4pxu"); // the Backspace undone
    EXPECT_EQ(ratings(), QList<qint64>({2, 2, 2}));
    EXPECT_FALSE(model->confirmDelete());
    // With one photo selected, a Ctrl+A that reached the library would raise the count from 1 to
    // 3.
    model->setSelection({id("a.jpg")});
    type(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model->selection().size(), 1);
}

TEST_F(Window, DeleteAndBackspaceAskFirstAndReturnTrashes) {
    startWithPhotos();
    open();
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
        type(key);
        // The key is part of the failure text, since both rounds run the same checks.
        ASSERT_TRUE(waitUntil([&] { return box() != nullptr && QApplication::activeWindow() == box(); })) << key;
        EXPECT_TRUE(model->confirmDelete());
        EXPECT_EQ(box()->text(), "Delete 3 photos?");
        EXPECT_EQ(box()->buttons().size(), 3);
        EXPECT_EQ(box()->defaultButton()->text(), "Delete (Move to Trash)");
        // One line break means two lines of explanation. The collection test below expects one
        // more.
        EXPECT_EQ(box()->informativeText().count('\n'), 1);
        box()->reject(); // Cancel
        ASSERT_TRUE(waitUntil([&] { return !model->confirmDelete() && sheet() == nullptr; }));
        // The second round types into the main window again, so it must be active first.
        ASSERT_TRUE(reactivate());
        EXPECT_EQ(model->photos().size(), 3);
    }

    // A single photo is named in the question instead of being counted.
    model->setSelection({id("b.jpg")});
    type(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr && QApplication::activeWindow() == box(); }));
    EXPECT_EQ(box()->text(), "Delete “b.jpg”?");
    // Sent to the box itself, where Return presses the default button, the one that moves to the
    // trash.
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !model->confirmDelete(); }));
    EXPECT_EQ(trash->moved.size(), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg", "c.jpg"}));
}

TEST_F(Window, CollectionScopeAddsItsButtonAndLine) {
    startWithPhotos();
    model->createCollection("Trip", {id("a.jpg"), id("b.jpg")});
    // Creating the collection finishes later, and its id is needed to load the scope.
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(model->collections().size(), 1);
    model->loadScope(LibraryScope::collection(model->collections().first().id));
    ASSERT_TRUE(settle(*model));
    model->selectAll();
    open();
    model->setConfirmDelete(true);
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    // One button and one line more than the three buttons and single line break seen outside a
    // collection.
    EXPECT_EQ(box()->buttons().size(), 4);
    EXPECT_EQ(box()->informativeText().count('\n'), 2);
    button("Remove from This Collection Only")->click();
    EXPECT_TRUE(waitUntil([&] { return !model->confirmDelete(); }));
    ASSERT_TRUE(settle(*model));
    // The scope is emptied, yet nothing reached the trash: the photos left the collection only.
    EXPECT_TRUE(model->photos().isEmpty());
    EXPECT_TRUE(trash->moved.isEmpty());
}

TEST_F(Window, ErrorAlertShowsTheMessageVerbatimAndOkClearsIt) {
    start();
    open();
    QSignalSpy changes(model.get(), &AppModel::errorMessageChanged);
    // The message carries markup and an ampersand, which would vanish or change if a label took it
    // for rich text.
    model->setErrorMessage(QString("That folder couldn't be opened: <b>/tmp/a&b</b>"));
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text(), "Something went wrong");
    EXPECT_EQ(box()->informativeText(), "That folder couldn't be opened: <b>/tmp/a&b</b>");
    // A label with a pixmap is the alert's icon and has no text to check.
    for (QLabel* label : box()->findChildren<QLabel*>())
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }

    // A long word (a token, a path) wraps anywhere: the alert keeps a reading width and shows it all.
    const QString word = QString("That sign-in link didn't work: ") + QString(600, 'x') + "!";
    model->setErrorMessage(word);
    // The alert is already up with the old text, so the wait is for the new ending and not for a
    // box to appear.
    ASSERT_TRUE(waitUntil([&] { return box() && box()->informativeText().endsWith("!"); }));
    // Wrapping is made possible by zero-width spaces (U+200B) inside the long word. Taking them
    // out must give back the exact message.
    EXPECT_EQ(box()->informativeText().remove(QChar(0x200B)), word);
    // Dressing or setting it again breaks nothing twice.
    EXPECT_EQ(AlertStyle::breakable(box()->informativeText()), box()->informativeText());
    // Gives the layout time to settle before sizes are measured.
    QTest::qWait(50);
    EXPECT_LT(box()->width(), 700);
    for (QLabel* label : box()->findChildren<QLabel*>())
        if (label->text().endsWith("!")) {
            // A label lower than its size hint would cut off the last lines of the wrapped text.
            EXPECT_GE(label->height(), label->sizeHint().height());
        }

    model->setErrorMessage(QString("An edit couldn't be saved: disk full"));
    ASSERT_TRUE(waitUntil([&] { return box() && box()->informativeText().endsWith("disk full"); }));
    button("OK")->click();
    EXPECT_TRUE(waitUntil([&] { return !model->errorMessage(); }));
    // Three messages set and one cleared by OK make 4. Setting "x" and clearing it adds two,
    // giving the 6 below; a 7th would mean that closing the alert cleared the message again.
    EXPECT_EQ(changes.count(), 4);

    // Cleared while up: the alert goes and closing it notifies nobody.
    model->setErrorMessage(QString("x"));
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    model->setErrorMessage(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return box() == nullptr; }));
    EXPECT_EQ(changes.count(), 6);
}

// Every item that raises a flag has a sheet bound to it: a flag with none would stay up, keep the
// keyboard taken and leave every shortcut dead.
TEST_F(Window, PartsAndPresetSheetsFollowTheirFlags) {
    startWithPhotos();
    open();
    model->setPartsSheet(PartsSheetMode::sync);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    auto* parts = qobject_cast<SettingsPartsSheetView*>(sheet());
    ASSERT_TRUE(parts);
    // The flag carries a mode as well, and the sheet must open in that same mode.
    EXPECT_EQ(parts->sheet().mode(), PartsSheetMode::sync);
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet(); }));
    type(Qt::Key_Escape);
    // Escape must empty the optional, not merely hide the sheet.
    EXPECT_TRUE(waitUntil([&] { return !model->partsSheet(); }));

    ASSERT_TRUE(reactivate());
    model->setShowSavePreset(true);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SavePresetSheetView*>(sheet()) != nullptr; }));
    sheet()->reject();
    EXPECT_TRUE(waitUntil([&] { return !model->showSavePreset(); }));
}

TEST_F(Window, NoItemRaisesAFlagThatNothingShows) {
    startWithPhotos();
    open();
    const MenuCommands& commands = window->commands();
    for (size_t i = 0; i < commands.rows().size(); ++i) {
        QAction* action = commands.action(i);
        // Rows without an action, disabled items and those naming a shell action are passed over;
        // the rest are really triggered, one after another in the same window.
        if (!action || !action->isEnabled() || !commands.rows()[i].shellAction.isEmpty()) continue;
        SCOPED_TRACE(action->text().toStdString());
        action->trigger();
        QCoreApplication::processEvents();
        // Gives the name of the first raised flag, or null when none is up, so it serves both as
        // the loop condition and as the failure text.
        const auto raised = [&]() -> const char* {
            for (const auto& [flag, up] : flags(*model))
                if (up) return flag;
            return nullptr;
        };
        // Every raised flag shows its sheet. An alert from work an earlier item started (AI Denoise, say) may
        // come in between, so sheets are closed until no flag is up.
        for (int closed = 0; closed < 4 && raised(); ++closed) {
            const char* flag = raised();
            EXPECT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); })) << flag;
            if (sheet()) sheet()->reject();
            // Waits until either nothing is raised or the next sheet is visible, so the next turn
            // does not look in the gap between the two.
            waitUntil([&] { return !raised() || (sheet() && sheet()->isVisible()); });
        }
        EXPECT_EQ(raised(), nullptr);
        EXPECT_FALSE(model->modalActive());
        // An item may have changed the selection, so the next one gets a full one again.
        model->selectAll();
    }
}

TEST_F(Window, StartsWithTheCatalogErrorUp) {
    // The junk has to be in place before start(), which opens the catalog. The error is then set
    // before any window exists, so the alert can only come from the window looking at the model's
    // state as it opens, not from a change it was told of.
    ASSERT_TRUE(writeFile(scratch.catalogPath(), QByteArray(4096, 'x')));
    start();
    ASSERT_TRUE(model->errorMessage().has_value());
    open();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_TRUE(box()->informativeText().startsWith("The catalog couldn't be opened: "));
}

TEST_F(Window, DropsOpenTheFirstItemsFolder) {
    start();
    const QString folder = makeFolder("drop", {"x.jpg"});
    const QString nested = makeFolder("drop/inner", {"y.jpg"});
    // Only the first item counts: a folder stands for itself, while a file, present or missing,
    // stands for the folder around it. A web address in first place gives nothing even when a
    // folder follows it.
    struct Case {
        const char* name;
        QList<QUrl> urls;
        std::optional<QString> folder;
    } cases[] = {
        {"a folder", {QUrl::fromLocalFile(folder)}, folder},
        {"a file", {QUrl::fromLocalFile(folder + "/x.jpg")}, folder},
        {"a missing path", {QUrl::fromLocalFile(folder + "/gone.jpg")}, folder},
        {"several items", {QUrl::fromLocalFile(nested), QUrl::fromLocalFile(folder)}, nested},
        {"a web address", {QUrl("https://example.com/a.jpg")}, std::nullopt},
        {"a web address first", {QUrl("https://example.com/"), QUrl::fromLocalFile(folder)}, std::nullopt},
        {"no items", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(files(c.urls));
        EXPECT_EQ(RootView::folderToOpen(data.get()), c.folder) << c.name;
    }
    // A path given as plain text is not a list of URLs and must not open anything.
    QMimeData text;
    text.setText("/some/path");
    EXPECT_EQ(RootView::folderToOpen(&text), std::nullopt);

    open();
    // Events are built by hand and sent straight to the view, so accepting or refusing can be read
    // from the event itself afterwards.
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    std::unique_ptr<QMimeData> dropped(files({QUrl::fromLocalFile(nested + "/y.jpg"), QUrl::fromLocalFile(folder)}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root(), &enter);
    EXPECT_TRUE(enter.isAccepted());

    EXPECT_TRUE(root().handleDrop(dropped.get()));
    // The file in the inner folder came first, so that folder is opened and not the outer one, and
    // y.jpg is the only photo listed.
    ASSERT_TRUE(waitUntil([&] { return model->scope() == LibraryScope::folder(nested); }));
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(names(), QStringList({"y.jpg"}));
    EXPECT_FALSE(root().handleDrop(&text));
}

TEST_F(Window, ALinkBringsTheWindowForwardAndAnUnaskedOneIsRefused) {
    start();
    open();
    // No link was asked for from here: refused before any request, the reason in the alert.
    root().handleOpenURL("lumivale://auth#access_token=a&refresh_token=r");
    ASSERT_TRUE(waitUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(*model->errorMessage(), "That sign-in link wasn't asked for here. Send a new one.");
    // The link's contents must not be repeated in the message shown to the user.
    EXPECT_FALSE(model->errorMessage()->contains("access_token"));
    // Cleared so that the next wait can only be met by a new message.
    model->setErrorMessage(std::nullopt);
    root().handleOpenURL("https://example.com/auth");
    ASSERT_TRUE(waitUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(*model->errorMessage(), "That link isn't a Lumivale sign-in link.");
    model->setErrorMessage(std::nullopt);

    // Another start without a link only brings the window forward; one with a link over 8 KiB says so.
    root().bringForward();
    // Lets pending work run, so that an error raised late would be seen by the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->errorMessage());
    // The 29 characters before the filler take the link past maxLinkBytes. The refusal is expected
    // on return, without waiting.
    root().handleOpenURL("lumivale://auth#access_token=" + QString(InstanceGuard::maxLinkBytes, 'a'));
    ASSERT_TRUE(model->errorMessage().has_value());
    EXPECT_EQ(*model->errorMessage(), "That link is too long to be a Lumivale sign-in link.");
    model->setErrorMessage(std::nullopt);
    // The direct refusal must give the shared wording.
    root().refuseTooLongLink();
    EXPECT_EQ(model->errorMessage(), RootView::tooLongLinkMessage());
    model->setErrorMessage(std::nullopt);
}

// Whatever last had the keyboard (a field that committed, a popup, a menu, a sheet, a click on the photo),
// the edit screen's keys act at once: → steps to the next photo, Z zooms, Esc leaves for the library.
TEST_F(Window, TheEditScreensKeysComeBackWhenTheKeyboardIsLetGo) {
    startWithPhotos();
    open();
    // Shows the keyword field, clicks into it and types without committing, so each case using it
    // can let go in its own way. The wait covers both the field's focus and the model's
    // typingInPanel, as the two need not change at the same moment.
    const auto typeInKeywords = [&](EditView& view, const char* text) {
        view.controller().toggleInfo();
        KeywordField* field = waitForChild<KeywordField>(view);
        ASSERT_TRUE(field);
        // The field scrolls, so clicks on its text go to the viewport, not to the outer widget.
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && model->typingInPanel(); }));
        QTest::keyClicks(field, text);
        // Typing reaches the field, not the screen.
        EXPECT_EQ(model->selectedID(), id("a.jpg"));
        EXPECT_EQ(view.session().zoom(), std::nullopt);
    };
    struct Case {
        const char* name;
        // Must end with the edit screen still up on a.jpg and the keyboard free; the loop below
        // relies on both.
        std::function<void(EditView&)> letGo;
    };
    const Case cases[] = {
        {"a keyword entered with Return",
         [&](EditView& view) {
             typeInKeywords(view, "tree");
             type(Qt::Key_Return);
             EXPECT_FALSE(model->typingInPanel());
             // An exact match works only because this case runs first. Later ones add to the same
             // photo's keywords and so check with contains().
             EXPECT_EQ(photo("a.jpg").keywords, "tree");
         }},
        {"a click on the photo while typing",
         [&](EditView& view) {
             typeInKeywords(view, "sky");
             QTest::mouseClick(&view.canvas(), Qt::LeftButton, {}, view.canvas().rect().center());
             EXPECT_FALSE(model->typingInPanel());
             EXPECT_TRUE(photo("a.jpg").keywords.contains("sky"));
         }},
        {"a click on the tool rail while typing",
         [&](EditView& view) {
             typeInKeywords(view, "sea");
             QTest::mouseClick(view.rail().button("history"), Qt::LeftButton);
             EXPECT_FALSE(model->typingInPanel());
             // The click must do its own job as well as end the typing.
             EXPECT_EQ(view.session().panelTab(), PanelTab::history);
         }},
        {"the Look list closed with Esc",
         [&](EditView& view) {
             auto* look = waitForChild<LookPicker>(view);
             ASSERT_TRUE(look);
             look->picker()->showPopup();
             ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
             // Makes sure that the popup about to get Escape is the Look list and not some other
             // one.
             ASSERT_EQ(QApplication::activePopupWidget(), look->picker()->view()->window());
             type(Qt::Key_Escape);
             // Only the list closes: the screen stays.
             EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
             EXPECT_EQ(model->mode(), AppModel::Mode::edit);
             ASSERT_TRUE(reactivate());
         }},
        {"a menu of the menu bar closed with Esc",
         [&](EditView&) {
             QMenuBar* bar = window->menuBar();
             QAction* first = bar->actions().first();
             // Entries of a menu bar are not widgets, so the click is aimed at the area the bar
             // gives to the first one.
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(first).center());
             ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == first->menu(); }));
             type(Qt::Key_Escape);
             // The bar can keep the keyboard after its menu closes, and later keys would then go
             // to it.
             EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr && !bar->hasFocus(); }));
             EXPECT_EQ(model->mode(), AppModel::Mode::edit);
             ASSERT_TRUE(reactivate());
         }},
        // No window manager hands the window back its keyboard after these: the app takes it itself.
        {"Paste Some Settings closed with Esc",
         [&](EditView&) {
             // Opened by its shortcut, Ctrl+Alt+V, so the way in through the keyboard is covered
             // too. The Cancel case raises the flag directly.
             type(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
             ASSERT_TRUE(waitUntil([&] { return sheet() && QApplication::activeWindow() == sheet(); }));
             EXPECT_EQ(model->partsSheet(), PartsSheetMode::paste);
             type(Qt::Key_Escape);
             ASSERT_TRUE(waitUntil([&] { return !model->partsSheet() && sheet() == nullptr; }));
             EXPECT_EQ(model->mode(), AppModel::Mode::edit);
         }},
        {"Paste Some Settings closed with Cancel",
         [&](EditView&) {
             model->setPartsSheet(PartsSheetMode::paste);
             ASSERT_TRUE(waitUntil([&] { return sheet() && QApplication::activeWindow() == sheet(); }));
             auto* parts = qobject_cast<SettingsPartsSheetView*>(sheet());
             ASSERT_TRUE(parts);
             QTest::mouseClick(parts->cancelButton(), Qt::LeftButton);
             ASSERT_TRUE(waitUntil([&] { return !model->partsSheet() && sheet() == nullptr; }));
         }},
        {"the keyboard shortcuts sheet closed with Esc",
         [&](EditView&) {
             type(Qt::Key_Slash, Qt::ControlModifier);
             ASSERT_TRUE(waitUntil([&] { return sheet() && QApplication::activeWindow() == sheet(); }));
             EXPECT_TRUE(qobject_cast<ShortcutsSheet*>(sheet()));
             type(Qt::Key_Escape);
             ASSERT_TRUE(waitUntil([&] { return !model->showShortcuts() && sheet() == nullptr; }));
             EXPECT_EQ(model->mode(), AppModel::Mode::edit);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched anew each round, since leaving for the library at the end of the last one
        // removed the view.
        EditView& view = edit();
        c.letGo(view);
        ASSERT_EQ(model->mode(), AppModel::Mode::edit);
        // The sheet cases do not call reactivate(), so for them this shows that the window took
        // the keyboard back by itself.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
        type(Qt::Key_Right);
        EXPECT_EQ(model->selectedID(), id("b.jpg"));
        type(Qt::Key_Z);
        EXPECT_TRUE(view.session().zoom().has_value());
        // Pressed twice: the first hides the panel and the second brings it back.
        type(Qt::Key_Tab);
        EXPECT_TRUE(view.session().panelHidden());
        type(Qt::Key_Tab);
        EXPECT_FALSE(view.session().panelHidden());
        // An edit the keys did not make, undone by Ctrl+Z.
        const EditRecipe before = model->recipe(id("b.jpg"));
        EditRecipe brighter = before;
        brighter.tone.exposure += 0.5;
        // The undo step is recorded before the recipe changes, so Ctrl+Z has the earlier state to
        // return to. That also leaves b.jpg as it was for the next round.
        model->pushUndo(id("b.jpg"));
        model->setRecipe(brighter, id("b.jpg"));
        type(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(model->recipe(id("b.jpg")), before);
        type(Qt::Key_Escape);
        EXPECT_EQ(model->mode(), AppModel::Mode::library);
        // The view goes away through the event loop. Starting the next round earlier could find
        // the old one.
        ASSERT_TRUE(waitUntil([&] { return root().editView() == nullptr; }));
    }
}

// Keys the screen may not act on stay with the field that types: Tab moves from Width to Height.
TEST_F(Window, TabMovesBetweenTheCustomRatioFields) {
    startWithPhotos();
    open();
    EditView& view = edit();
    view.controller().toggleCrop();
    auto* crop = waitForChild<CropPanel>(view);
    ASSERT_TRUE(crop);
    crop->actions().setCustomRatioOpen(true);
    // Opening the row must put the keyboard in the width field without a click.
    ASSERT_TRUE(waitUntil([&] { return crop->ratioRow() && crop->ratioRow()->widthField()->hasFocus(); }));
    // If Tab went to the screen instead, the panel would hide and the 2 and 4 would not land in
    // the height field.
    for (int key : {int(Qt::Key_6), int(Qt::Key_5), int(Qt::Key_Tab), int(Qt::Key_2), int(Qt::Key_4)}) type(key);
    EXPECT_EQ(crop->ratioRow()->widthField()->text(), "65");
    EXPECT_EQ(crop->ratioRow()->heightField()->text(), "24");
    EXPECT_FALSE(view.session().panelHidden());
}
