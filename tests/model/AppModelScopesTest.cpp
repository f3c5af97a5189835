/*
 * Checks what the model shows as it moves between folders, all photos and collections. Opening a
 * reachable folder scans it in the background and keeps the previous list until the scan is back;
 * an unreachable one is listed from the catalog without a scan. When requests overlap, the newest
 * decides the result. The tests also follow focus, filter, title and the lastScope and lastFolder
 * settings, and they settle after a change because loading is asynchronous.
 */
#include "ModelTestSupport.h"

#include "catalog/Sidecar.h"

#include <QThread>

using namespace lumivale;
using namespace lumivale::testing;

using ScopesTest = ModelTest;

TEST_F(ScopesTest, OpeningAFolderScansItAndFocusesTheFirstPhoto) {
    // The names are not in alphabetical order, so a list sorted by name instead of capture time
    // would fail below.
    const QString shoot = makeFolder("shoot", {"b.jpg", "a.jpg", "c.jpg"});
    makeFolder("old", {"x.jpg"});
    AppModel& m = start();
    open(scratch.path("old"));
    PhotoFilter f;
    f.minRating = 0;
    // The text filter and the edit mode are set so that it shows when opening a folder resets
    // them.
    f.text = "x";
    m.setFilter(f);
    m.setMode(AppModel::Mode::edit);

    QSignalSpy scanning(&m, &AppModel::isScanningChanged);
    m.openFolder(shoot);
    EXPECT_TRUE(m.isScanning());
    EXPECT_EQ(names(), QStringList{"x.jpg"}); // the previous scope until the scan is back
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.isScanning());
    // One change to on and one to off.
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(names(), (QStringList{"b.jpg", "a.jpg", "c.jpg"})); // capture time order
    EXPECT_EQ(m.selectedID(), id("b.jpg"));
    EXPECT_EQ(m.selection(), QSet<QString>{id("b.jpg")});
    EXPECT_TRUE(m.filter().isDefault());
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
    EXPECT_EQ(m.scopeTitle(), "shoot");
    EXPECT_EQ(m.folderRows().size(), 2); // both folders are roots now
    // Counts the whole catalog, 3 + 1 photos, although the list shows just the open folder.
    EXPECT_EQ(m.totalPhotos(), 4);
}

TEST_F(ScopesTest, DotDotPathsAreStandardisedButRememberedAsGiven) {
    const QString shoot = makeFolder("shoot", {"a.jpg"});
    AppModel& m = start();
    const QString given = scratch.path("shoot/../shoot/.");
    open(given);
    EXPECT_EQ(m.scope(), LibraryScope::folder(shoot));
    // The scope holds the cleaned path, so that it compares equal to the folder's own, while
    // folderURL and the setting keep the path as it was passed in.
    EXPECT_EQ(m.folderURL(), given);
    EXPECT_EQ(settings->text("lastFolder"), given);
    EXPECT_EQ(settings->text("lastScope"), "folder");
    EXPECT_EQ(m.photos().size(), 1);
}

TEST_F(ScopesTest, AnEmptyFolderEmptiesTheList) {
    makeFolder("shoot", {"a.jpg"});
    QDir().mkpath(scratch.path("empty"));
    AppModel& m = start();
    open(scratch.path("shoot"));
    open(scratch.path("empty"));
    EXPECT_TRUE(m.photos().isEmpty());
    // With no photos left, the focus and selection from the previous folder must go too, or they
    // would name photos that aren't listed.
    EXPECT_FALSE(m.selectedID());
    EXPECT_TRUE(m.selection().isEmpty());
}

TEST_F(ScopesTest, AnUnreachableFolderShowsWhatTheCatalogKnows) {
    const QString card = makeFolder("card/DCIM", {"a.jpg", "b.jpg"});
    // Scanned through the catalog before the folder is deleted, so its records exist but no root
    // was added.
    catalog().scanFolder(card);
    ASSERT_TRUE(QDir(scratch.path("card")).removeRecursively());
    AppModel& m = start();
    QSignalSpy scanning(&m, &AppModel::isScanningChanged);
    m.openFolder(card);
    // The folder is found to be missing before a scan begins, so the scanning state never changes,
    // as the count of 0 confirms.
    EXPECT_FALSE(m.isScanning());
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(scanning.count(), 0);
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(m.scope(), LibraryScope::folder(card));
    EXPECT_EQ(settings->text("lastFolder"), card);
    EXPECT_TRUE(catalog().roots().isEmpty()); // not made a root
    EXPECT_EQ(m.offlineFolders(), QSet<QString>{card});
}

TEST_F(ScopesTest, AStoredRecipeWinsOverASidecar) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    EditRecipe stored, fromSidecar;
    stored.tone.exposure = 1;
    // Far from the stored 1, so the value that shows up tells which source was used.
    fromSidecar.tone.exposure = -2;
    Sidecar::write(fromSidecar, shoot + "/a.jpg");
    Sidecar::write(fromSidecar, shoot + "/b.jpg");
    const auto scanned = catalog().scanFolder(shoot);
    QString aID;
    for (const Photo& p : scanned.photos)
        if (p.fileName == "a.jpg") aID = p.id;
    // Only a gets a stored recipe; b has nothing but its sidecar.
    catalog().saveRecipe(stored, aID);

    AppModel& m = start();
    open(shoot);
    EXPECT_EQ(m.recipes().value(id("a.jpg")).tone.exposure, 1);
    EXPECT_EQ(m.recipes().value(id("b.jpg")).tone.exposure, -2);
    EXPECT_FALSE(catalog().loadRecipe(id("b.jpg"))); // reading a sidecar writes nothing
}

TEST_F(ScopesTest, APendingSelectionIsFocusedOnceAndCleared) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    AppModel& m = start();
    m.setPendingSelectionPath(shoot + "/c.jpg");
    open(shoot);
    EXPECT_EQ(m.selectedID(), id("c.jpg"));
    EXPECT_EQ(m.selection(), QSet<QString>{id("c.jpg")});
    EXPECT_FALSE(m.pendingSelectionPath());

    // A path that isn't in the folder falls back to the first photo and is still cleared, so it
    // can't steal the focus at a later opening.
    m.setPendingSelectionPath(shoot + "/none.jpg");
    open(shoot);
    EXPECT_EQ(m.selectedID(), id("a.jpg"));
    EXPECT_FALSE(m.pendingSelectionPath());
}

TEST_F(ScopesTest, OnlyTheNewestScopeIsPutInPlace) {
    QStringList many;
    for (int i = 0; i < 40; ++i) many.append(QString("s%1.jpg").arg(i, 2, 10, QChar('0')));
    const QString slow = makeFolder("slow", many);
    const QString fast = makeFolder("fast", {"f.jpg"});
    AppModel& m = start();
    // Two scans overlap and a newer scope follows: whatever order they come back in, only the newest
    // scope is shown, and isScanning stays on until the newest scan is back.
    QSignalSpy scanning(&m, &AppModel::isScanningChanged);
    m.openFolder(slow);
    m.openFolder(fast);
    // Loading all photos needs no scan, yet it outranks both scans still under way.
    m.loadScope(LibraryScope::all());
    EXPECT_TRUE(m.isScanning());
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.isScanning());
    // Two overlapping scans switch the state on once and off once: 2 changes, not 4.
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_EQ(m.folderURL(), std::nullopt);
}

TEST_F(ScopesTest, ALateScanOfAnOlderFolderIsDropped) {
    const QString a = makeFolder("a", {"a1.jpg", "a2.jpg"});
    const QString b = makeFolder("b", {"b1.jpg"});
    AppModel& m = start();
    m.openFolder(a);
    m.openFolder(b);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scope(), LibraryScope::folder(b));
    // Had the scan of a been put in place when it came back, a1 and a2 would be listed here.
    EXPECT_EQ(names(), QStringList{"b1.jpg"});
    EXPECT_FALSE(m.isScanning());
}

TEST_F(ScopesTest, AFailedLoadKeepsThePreviousList) {
    const QString shoot = makeFolder("shoot", {"a.jpg"});
    AppModel& m = start();
    open(shoot);
    // Drop a table under the model: reading photos now fails.
    catalog().db().write([](Database& db) { db.execute("DROP TABLE collectionPhoto"); });
    m.loadScope(LibraryScope::collection("X"));
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("Those photos couldn't be loaded: "));
    // The list stays, but scope, lastScope and folderURL have already moved on to the collection.
    // lastFolder keeps the last folder opened.
    EXPECT_EQ(names(), QStringList{"a.jpg"});
    EXPECT_EQ(m.scope(), LibraryScope::collection("X"));
    EXPECT_FALSE(m.folderURL());
    EXPECT_EQ(settings->text("lastScope"), "collection:X");
    EXPECT_EQ(settings->text("lastFolder"), shoot);
    // No collection with this id is known, so the title falls back to the general word.
    EXPECT_EQ(m.scopeTitle(), "Collection");
}

TEST_F(ScopesTest, ChoosingAFolderListsItsRemovedFilesAgain) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(shoot);
    m.setSelection({id("a.jpg")});
    // The photo is taken off the list while its file stays on disk, which is why it can be listed
    // again further down.
    m.moveToTrash(false);
    open(shoot);
    // Opening the folder in the ordinary way respects the removal; choosing it in the panel is
    // what undoes it.
    EXPECT_EQ(names(), QStringList{"b.jpg"});

    // An empty reply stands for a cancelled panel, after which the removed photo must still count
    // as removed.
    dialogs->folders.push_back(std::nullopt);
    m.chooseFolder();
    ASSERT_EQ(dialogs->panels.size(), 1);
    EXPECT_EQ(dialogs->panels[0].prompt, "Open");
    EXPECT_EQ(dialogs->panels[0].message, "Choose a folder of photos. Nothing is copied or changed.");
    EXPECT_EQ(catalog().removedCount(), 1);

    dialogs->folders.push_back(shoot);
    m.chooseFolder();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"}));
}

TEST_F(ScopesTest, ReloadingFallsBackToAllPhotosWhenTheCollectionIsGone) {
    const QString shoot = makeFolder("shoot", {"a.jpg"});
    AppModel& m = start();
    open(shoot);
    m.createCollection("Trip", {id("a.jpg")});
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(m.collections().size(), 1);
    const QString trip = m.collections()[0].id;
    m.loadScope(LibraryScope::collection(trip));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scopeTitle(), "Trip");
    // Deleted directly in the catalog, so the model still has the collection as its scope until
    // reloadLibrary looks again.
    catalog().deleteCollection(trip);
    m.reloadLibrary();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_EQ(m.scopeTitle(), "All Photos");
    EXPECT_EQ(names(), QStringList{"a.jpg"});
}

TEST_F(ScopesTest, LoadingAFolderScopeOpensTheFolder) {
    const QString shoot = makeFolder("shoot", {"a.jpg"});
    AppModel& m = start();
    // A folder scope takes the same path as openFolder, so a scan starts at once and folderURL is
    // set.
    m.loadScope(LibraryScope::folder(shoot));
    EXPECT_TRUE(m.isScanning());
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.folderURL(), shoot);
    EXPECT_EQ(names(), QStringList{"a.jpg"});
}
