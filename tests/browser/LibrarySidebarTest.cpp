/*
 * Checks the library sidebar in two parts. The first calls its rules directly with plain values:
 * indents, symbols, selection, alert texts and the reading of dropped text. The second builds a
 * real sidebar over a started model and a scratch catalog, acts on it through clicks, menu actions
 * and drops, and then reads both the rows and the model. Replies to questions are queued in the
 * fake dialogs before the action that asks, and the questions are inspected afterwards. The model
 * works in the background, so the rows have to settle between an action and the look at its
 * result.
 */
#include "browser/LibrarySidebar.h"
#include "browser/SidebarRow.h"
#include "controls/PlainToolTip.h"
#include "model/FileManager.h"
#include "model/ModelTestSupport.h"

#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;

TEST(LibrarySidebarRules, IndentCountsAtMostFiveLevels) {
    // The padding is 6 plus 12 for each level, with the level held at 5. Depth 2 gives 6 + 24 =
    // 30, and depth 7 gives the same 66 as depth 5.
    const QList<std::pair<qint64, int>> cases{{0, 6}, {1, 18}, {2, 30}, {3, 42}, {4, 54}, {5, 66}, {7, 66}};
    for (const auto& [depth, padding] : cases) EXPECT_EQ(LibrarySidebar::leadingPadding(depth), padding) << depth;
}

TEST(LibrarySidebarRules, FolderSymbolsAndHelp) {
    // This row is both a root and missing. The missing state must win over the root state, for the
    // symbol as well as for the help text.
    const FolderRow missingRoot{"/Volumes/Card", "Card", 3, 0, true, true};
    const FolderRow root{"/Photos", "Photos", 3, 0, true, false};
    const FolderRow sub{"/Photos/Trip", "Trip", 2, 1, false, false};
    EXPECT_EQ(LibrarySidebar::folderSymbol(missingRoot), "questionmark.folder");
    EXPECT_EQ(LibrarySidebar::folderSymbol(root), "folder.fill");
    EXPECT_EQ(LibrarySidebar::folderSymbol(sub), "folder");
    EXPECT_EQ(LibrarySidebar::folderHelp(missingRoot),
              "This folder isn't where it was. Is its drive connected? If it was moved or renamed, right-click and "
              "choose Locate Folder.");
    // A folder that is where it should be gets just its path as help.
    EXPECT_EQ(LibrarySidebar::folderHelp(sub), "/Photos/Trip");
}

TEST(LibrarySidebarRules, OnlyTheExactPathOrIdIsSelected) {
    // Both folders have the same name under different parents, so a comparison by name would mark
    // the two rows at once.
    const FolderRow first{"/A/Trip", "Trip", 1, 1, false, false};
    const FolderRow second{"/B/Trip", "Trip", 1, 1, false, false};
    const LibraryScope scope = LibraryScope::folder("/B/Trip");
    EXPECT_FALSE(LibrarySidebar::isSelected(scope, first));
    EXPECT_TRUE(LibrarySidebar::isSelected(scope, second));
    // The kind of scope counts too: a collection whose id happens to equal the folder's path does
    // not select the folder.
    EXPECT_FALSE(LibrarySidebar::isSelected(LibraryScope::collection("/B/Trip"), second));
    const PhotoCollection trips{"C1", "Trips", 2};
    EXPECT_TRUE(LibrarySidebar::isSelected(LibraryScope::collection("C1"), trips));
    EXPECT_FALSE(LibrarySidebar::isSelected(LibraryScope::all(), trips));
}

TEST(LibrarySidebarRules, AlertTexts) {
    EXPECT_EQ(LibrarySidebar::namingTitle(false), "New collection");
    EXPECT_EQ(LibrarySidebar::namingTitle(true), "Rename collection");
    struct Case {
        bool renaming;
        qsizetype targets;
        std::optional<QString> message;
    };
    // Without targets there is no message at all, one target gets the singular wording, and more
    // get their number. Renaming has no message even with two targets, since no photos are moved
    // by it.
    const QList<Case> cases{{false, 0, std::nullopt},
                            {false, 1, "The selected photo goes into it."},
                            {false, 2, "The 2 selected photos go into it."},
                            {false, 3, "The 3 selected photos go into it."},
                            {true, 2, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(LibrarySidebar::namingMessage(c.renaming, c.targets), c.message);
    EXPECT_EQ(LibrarySidebar::removalTitle("Trip"), QString::fromUtf8("Remove \u201CTrip\u201D from Lumivale?"));
    // The singular changes two words, "this" and "photo", so both forms are compared in full.
    EXPECT_EQ(LibrarySidebar::removalMessage(1),
              "The files stay exactly where they are. The edits, stars and flags Lumivale holds for this 1 photo "
              "are forgotten, and that can't be undone.");
    EXPECT_EQ(LibrarySidebar::removalMessage(2),
              "The files stay exactly where they are. The edits, stars and flags Lumivale holds for these 2 photos "
              "are forgotten, and that can't be undone.");
}

TEST(LibrarySidebarRules, DroppedTextKeepsOnlyOurIdsOnePerLine) {
    const QSet<QString> known{"A", "B", "C"};
    struct Case {
        const char* name;
        QString text;
        QStringList ids;
    };
    // The text is cut at line feeds, carriage returns or both, the pieces are trimmed, and only
    // known ids are kept, in their order and once each. So " A ", "A" and "B" give A and B, while
    // the foreign lines around B simply fall away.
    const QList<Case> cases{
        {"line feeds with an empty line", "A\nB\n\nC", {"A", "B", "C"}},
        {"carriage return line feeds", "A\r\nB\r\nC\r\n", {"A", "B", "C"}},
        {"carriage returns alone", "C\rA", {"C", "A"}},
        {"foreign text", "Hello there\nB\n../../etc/passwd", {"B"}},
        {"repeats and spaces", " A \nA\nB", {"A", "B"}},
        {"nothing of ours", "X\nY", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LibrarySidebar::droppedIDs(c.text, known), c.ids) << c.name;
}

namespace {

// Records the two kinds of request in separate lists, so a test can tell a folder that was shown
// from a path that was revealed.
struct FakeFileManager : FileManager {
    QStringList shown, revealed;
    void showFolder(const QString& path) override { shown.append(path); }
    void revealFile(const QString& path) override { revealed.append(path); }
};

// Looks at the top level only and does not enter submenus. It returns null for an unknown text, so
// the calls that trigger the result directly need the exact wording, ellipsis included.
QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

} // namespace

class LibrarySidebarTest : public ModelTest {
protected:
    // A started model with a folder of three photos open, and the sidebar over it.
    void openShoot() {
        shoot = makeFolder("lib/shoot", {"a.jpg", "b.jpg", "c.jpg"});
        start();
        open(shoot);
        makeSidebar();
    }
    // Needs a started model, because the sidebar is built on it. The file manager is set before a
    // menu is opened, so "Show in Files" ends in the fake.
    void makeSidebar() {
        sidebar = std::make_unique<LibrarySidebar>(*model);
        sidebar->setFileManager(&files);
        settleRows();
    }
    // The model's background reads back and the rows built from them.
    void settleRows() {
        // An ASSERT inside a helper leaves only the helper. On a failure here the calling test
        // still goes on, with the failure recorded.
        ASSERT_TRUE(settle(*model));
        QCoreApplication::processEvents();
    }
    // Ctrl toggles a photo, so the selection is emptied first; otherwise a name that was already
    // selected would be taken out instead of added.
    void selectNames(const QStringList& names) {
        model->setSelection({});
        for (const QString& name : names) model->select(photo(name), Qt::ControlModifier);
    }
    std::optional<PhotoCollection> collection(const QString& name) const {
        for (const PhotoCollection& c : model->collections())
            if (c.name == name) return c;
        return std::nullopt;
    }
    // Reads the catalog itself and not the model's lists, so it proves what was stored. The ids
    // are sorted because their order is not part of the check.
    QStringList members(const QString& collectionID) {
        QStringList ids;
        for (const Photo& p : catalog().loadPhotos(std::nullopt, collectionID).photos) ids.append(p.id);
        ids.sort();
        return ids;
    }
    PhotoCollection makeCollection(const QString& name, const QStringList& ids = {}) {
        model->createCollection(name, ids);
        settleRows();
        // If the collection was not made, the test gets an empty one with no id instead of reading
        // a missing value, and fails at its own checks.
        return collection(name).value_or(PhotoCollection{});
    }
    QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }

    QString shoot;
    // The sidebar keeps using this through a pointer, so it is declared before the sidebar and
    // outlives it.
    FakeFileManager files;
    std::unique_ptr<LibrarySidebar> sidebar;
};

TEST_F(LibrarySidebarTest, AnEmptyCatalogShowsBothEmptyTextsAndNoRows) {
    start();
    makeSidebar();
    EXPECT_EQ(sidebar->allPhotosRow()->look().count, 0);
    EXPECT_EQ(sidebar->allPhotosRow()->look().title, "All Photos");
    EXPECT_FALSE(sidebar->noFoldersLabel()->isHidden());
    EXPECT_FALSE(sidebar->noCollectionsLabel()->isHidden());
    // The one row left is All Photos, which stays even when the catalog is empty.
    EXPECT_EQ(sidebar->findChildren<SidebarRow*>().size(), 1);
}

TEST_F(LibrarySidebarTest, TheOpenFolderIsListedSelectedAndAllPhotosLoadsEverything) {
    openShoot();
    SidebarRow* row = sidebar->folderRow(shoot);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->look().count, 3);
    EXPECT_EQ(row->look().symbol, "folder.fill");
    EXPECT_TRUE(row->look().selected);
    EXPECT_EQ(row->toolTip(), plainToolTip(shoot));
    EXPECT_TRUE(sidebar->noFoldersLabel()->isHidden());
    EXPECT_EQ(sidebar->allPhotosRow()->look().count, 3);

    // All Photos is reached by a real click, and the mark must then move: the folder's row loses
    // it as the new row gains it.
    QTest::mouseClick(sidebar->allPhotosRow(), Qt::LeftButton);
    settleRows();
    EXPECT_TRUE(model->scope().isAll());
    EXPECT_TRUE(sidebar->allPhotosRow()->look().selected);
    EXPECT_FALSE(sidebar->folderRow(shoot)->look().selected);
}

TEST_F(LibrarySidebarTest, PlusOfCollectionsAsksForANameAndPutsTheSelectionIn) {
    openShoot();
    selectNames({"a.jpg", "c.jpg"});
    // The reply has to be waiting before the click, because the question is put while the click is
    // being handled.
    dialogs->texts.push_back(QString("Keepers"));
    QTest::mouseClick(sidebar->addCollectionButton(), Qt::LeftButton);
    settleRows();
    ASSERT_EQ(dialogs->questions.size(), 1);
    const Dialogs::TextQuestion& asked = dialogs->questions[0];
    EXPECT_EQ(asked.title, "New collection");
    EXPECT_EQ(asked.message, "The 2 selected photos go into it.");
    EXPECT_EQ(asked.placeholder, "Name");
    EXPECT_EQ(asked.text, "");
    EXPECT_EQ(asked.acceptButton, "Save");
    EXPECT_EQ(asked.cancelButton, "Cancel");
    const auto keepers = collection("Keepers");
    ASSERT_TRUE(keepers);
    EXPECT_EQ(keepers->count, 2);
    ASSERT_NE(sidebar->collectionRow(keepers->id), nullptr);
    EXPECT_EQ(sidebar->collectionRow(keepers->id)->look().count, 2);
    EXPECT_TRUE(sidebar->noCollectionsLabel()->isHidden());

    // Cancelled, nothing is made; with no selection there is no message and Save makes an empty one.
    QTest::mouseClick(sidebar->addCollectionButton(), Qt::LeftButton);
    // No reply was queued for the click above, which the fake dialogs treat as Cancel. The
    // selection and the focus are then emptied so that the next question has no photos to speak
    // of.
    model->setSelection({});
    model->setSelectedID(std::nullopt);
    dialogs->texts.push_back(QString("Empty"));
    QTest::mouseClick(sidebar->addCollectionButton(), Qt::LeftButton);
    settleRows();
    // Three questions were asked: for Keepers, for the cancelled one and for Empty. The two
    // collections counted at the end show that the cancelled one made nothing.
    ASSERT_EQ(dialogs->questions.size(), 3);
    EXPECT_EQ(dialogs->questions[2].message, "");
    ASSERT_TRUE(collection("Empty"));
    EXPECT_EQ(collection("Empty")->count, 0);
    EXPECT_EQ(model->collections().size(), 2);
}

TEST_F(LibrarySidebarTest, RenameStartsFromTheNameAndIgnoresABlankOne) {
    openShoot();
    const PhotoCollection trips = makeCollection("Trips");
    dialogs->texts.push_back(QString("Trips 2024"));
    auto menu = sidebar->collectionMenu(trips);
    item(*menu, "Rename\u2026")->trigger();
    settleRows();
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_EQ(dialogs->questions[0].title, "Rename collection");
    // The field starts with the present name, and the message stays empty because a rename
    // concerns no photos.
    EXPECT_EQ(dialogs->questions[0].text, "Trips");
    EXPECT_EQ(dialogs->questions[0].message, "");
    EXPECT_TRUE(collection("Trips 2024"));

    dialogs->texts.push_back(QString("   "));
    // The item is reached by its position here, so a new order of the menu changes what this step
    // presses. The menu is a temporary that lasts to the end of the statement, long enough for the
    // trigger.
    sidebar->collectionMenu(*collection("Trips 2024"))->actions().at(1)->trigger();
    settleRows();
    EXPECT_TRUE(collection("Trips 2024"));
}

TEST_F(LibrarySidebarTest, AddSelectedPhotosNeedsASelectionAndAddsWhatIsNotThereYet) {
    openShoot();
    const PhotoCollection picks = makeCollection("Picks", {id("a.jpg")});
    model->setSelection({});
    model->setSelectedID(std::nullopt);
    // With neither a selection nor a focus there is nothing to add, so the item is present but
    // disabled.
    EXPECT_FALSE(item(*sidebar->collectionMenu(picks), "Add Selected Photos")->isEnabled());

    // The photo a is already in the collection. Adding all three must bring the count to 3 and not
    // to 4.
    selectNames({"a.jpg", "b.jpg", "c.jpg"});
    auto menu = sidebar->collectionMenu(picks);
    QAction* add = item(*menu, "Add Selected Photos");
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    settleRows();
    EXPECT_EQ(collection("Picks")->count, 3);
}

TEST_F(LibrarySidebarTest, DropsAddOurIdsAndIgnoreForeignTextAndLineEnds) {
    openShoot();
    const PhotoCollection picks = makeCollection("Picks");
    SidebarRow* row = sidebar->collectionRow(picks.id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->acceptDrops());

    // Ours, as the grid drags them, delivered as a real drop on the row.
    QMimeData ours;
    // The empty line and the trailing line feed are there on purpose, as they must not turn into
    // ids of their own.
    ours.setText(id("a.jpg") + "\n\n" + id("b.jpg") + "\n");
    sidebar->show();
    // Qt announces a drag with an enter event before the drop, and the row must accept both. The
    // events only borrow the data, which therefore has to outlive them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &ours, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &ours, Qt::LeftButton, Qt::NoModifier);
    // The event is delivered before this call returns, so whether it was accepted can be read on
    // the next line.
    QCoreApplication::sendEvent(row, &drop);
    EXPECT_TRUE(drop.isAccepted());
    settleRows();
    EXPECT_EQ(members(picks.id), sorted({id("a.jpg"), id("b.jpg")}));

    // Another program's text with one of our ids among other lines, CRLF line ends.
    QMimeData foreign;
    foreign.setText("from a mail\r\n" + id("c.jpg") + "\r\nDROP TABLE photo;\r\n");
    // The drop handler is called directly this time. It reports true as soon as one line holds a
    // known id, and the two lines around it are ignored.
    EXPECT_TRUE(sidebar->dropPhotos(picks.id, &foreign));
    settleRows();
    EXPECT_EQ(members(picks.id), sorted({id("a.jpg"), id("b.jpg"), id("c.jpg")}));
    EXPECT_EQ(collection("Picks")->count, 3);

    QMimeData nothing;
    nothing.setText("nothing of ours");
    // Without a single known id the drop is refused, which the false result tells the caller.
    EXPECT_FALSE(sidebar->dropPhotos(picks.id, &nothing));
}

TEST_F(LibrarySidebarTest, RemovingAFolderAsksFirstAndForgetsItOnlyOnRemove) {
    openShoot();
    // A copy of the row is kept, because the model's list changes once the folder is removed.
    const FolderRow row = model->folderRows().first();
    // The reply is an index into the alert's buttons, where 0 is Cancel and 1 is Remove.
    dialogs->answers.push_back(0); // Cancel
    item(*sidebar->folderMenu(row), "Remove from Lumivale\u2026")->trigger();
    settleRows();
    ASSERT_EQ(dialogs->alerts.size(), 1);
    const Alert& asked = dialogs->alerts[0];
    EXPECT_EQ(asked.message, QString::fromUtf8("Remove \u201Cshoot\u201D from Lumivale?"));
    // The number in the text is the folder's photo count, 3, so the plural form is expected.
    EXPECT_EQ(asked.informativeText, LibrarySidebar::removalMessage(3));
    EXPECT_EQ(asked.buttons, (QStringList{"Cancel", "Remove"}));
    EXPECT_EQ(asked.cancelButton, 0);
    EXPECT_EQ(asked.destructiveButton, 1);
    EXPECT_EQ(model->folderRows().size(), 1);

    dialogs->answers.push_back(1); // Remove
    // Cancelling left the folder in place, so the same row can be used for a second menu.
    item(*sidebar->folderMenu(row), "Remove from Lumivale\u2026")->trigger();
    settleRows();
    EXPECT_TRUE(model->folderRows().isEmpty());
    // Removal touches only the catalog: the photo must still be on the disk while its row is gone
    // from the sidebar.
    EXPECT_TRUE(QFile::exists(shoot + "/a.jpg"));
    EXPECT_EQ(sidebar->folderRow(shoot), nullptr);
    EXPECT_FALSE(sidebar->noFoldersLabel()->isHidden());
}

TEST_F(LibrarySidebarTest, FolderMenuShowsInFilesAndLocates) {
    openShoot();
    const FolderRow row = model->folderRows().first();
    auto menu = sidebar->folderMenu(row);
    QStringList titles;
    // Separators are written as "-", so the comparison covers the grouping of the menu as well as
    // its texts and their order.
    for (QAction* action : menu->actions()) titles.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles, (QStringList{"Show in Files", "Locate Folder\u2026", "-", "Remove from Lumivale\u2026"}));
    item(*menu, "Show in Files")->trigger();
    // The folder is passed to revealFile and not to showFolder, so its path turns up in this list.
    EXPECT_EQ(files.revealed, QStringList{shoot});
    item(*menu, "Locate Folder\u2026")->trigger();
    ASSERT_EQ(dialogs->panels.size(), 1);
    EXPECT_EQ(dialogs->panels[0].prompt, "Choose");
}

TEST_F(LibrarySidebarTest, DeleteCollectionOnTheShownOneDeletesWithoutAskingAndShowsAll) {
    openShoot();
    const PhotoCollection trips = makeCollection("Trips", {id("a.jpg")});
    // The collection is opened first, so the deletion hits the very scope on show and the model
    // has to pick another one.
    QTest::mouseClick(sidebar->collectionRow(trips.id), Qt::LeftButton);
    settleRows();
    ASSERT_EQ(model->scope(), LibraryScope::collection(trips.id));
    EXPECT_TRUE(sidebar->collectionRow(trips.id)->look().selected);
    item(*sidebar->collectionMenu(trips), "Delete Collection")->trigger();
    settleRows();
    // Neither an alert nor a question may appear: deleting a collection goes ahead at once, unlike
    // removing a folder.
    EXPECT_TRUE(dialogs->alerts.isEmpty());
    EXPECT_TRUE(dialogs->questions.isEmpty());
    EXPECT_FALSE(collection("Trips"));
    EXPECT_TRUE(model->scope().isAll());
    EXPECT_EQ(sidebar->collectionRow(trips.id), nullptr);
}

TEST_F(LibrarySidebarTest, AMissingRootIsDimmedWithItsOwnSymbolAndHelpWhileItsSubFoldersAreNot) {
    makeFolder("card/DCIM/100", {"a.jpg"});
    // The folder is scanned and registered while it still exists and is deleted only afterwards.
    // The catalog then knows a root that is gone from the disk before the model starts.
    catalog().scanFolder(scratch.path("card"));
    catalog().addRoot(scratch.path("card"));
    ASSERT_TRUE(QDir(scratch.path("card")).removeRecursively());
    start();
    makeSidebar();
    SidebarRow* root = sidebar->folderRow(scratch.path("card"));
    SidebarRow* sub = sidebar->folderRow(scratch.path("card/DCIM/100"));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(root->look().symbol, "questionmark.folder");
    EXPECT_TRUE(root->look().dimmed);
    // The help for a missing root does not contain its path, so a row with empty texts gives the
    // same wording.
    EXPECT_EQ(root->toolTip(), plainToolTip(LibrarySidebar::folderHelp({"", "", 0, 0, true, true})));
    EXPECT_EQ(sub->look().symbol, "folder");
    EXPECT_FALSE(sub->look().dimmed);
    // The folder lies two levels below its root, and 6 + 2 × 12 gives 30. The missing root above
    // it changes neither the indent nor the symbol.
    EXPECT_EQ(sub->look().leadingPadding, 30);
    EXPECT_EQ(sub->toolTip(), plainToolTip(scratch.path("card/DCIM/100")));

    // Pressing it still shows what the catalog holds for it.
    QTest::mouseClick(root, Qt::LeftButton);
    settleRows();
    EXPECT_EQ(model->scope(), LibraryScope::folder(scratch.path("card")));
    // The name comes from the catalog, since the file itself was deleted at the start of the test.
    EXPECT_EQ(names(), QStringList{"a.jpg"});
}
