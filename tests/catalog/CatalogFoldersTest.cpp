/*
 * Checks how a catalog keeps its root folders and collections, and what removing, listing or
 * counting by folder does to the photo rows. The tests insert rows with made-up paths, call the
 * catalog and compare its lists, reading tables directly where no list shows the effect. Folder
 * matching goes by whole path parts throughout, so "/ab" is never inside "/a".
 */
#include "CatalogTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

struct FoldersTest : ::testing::Test {
    // Must stay above the catalog, whose initializer asks it for the path and which has to close
    // before the folder is removed.
    Scratch scratch;
    Catalog catalog{scratch.catalogPath()};
};

} // namespace

TEST_F(FoldersTest, AddRootKeepsOnlyOutermostFolders) {
    catalog.addRoot("/a/b");
    // The outer folder replaces the inner one already stored. Later additions at or under "/a"
    // change nothing, and "/a/./c/" is cleaned to "/a/c" before that is decided.
    catalog.addRoot("/a");
    EXPECT_EQ(catalog.roots(), QStringList{"/a"});
    catalog.addRoot("/a/b");
    catalog.addRoot("/a");
    catalog.addRoot("/a/./c/");
    EXPECT_EQ(catalog.roots(), QStringList{"/a"});
    catalog.addRoot("/ab/");
    catalog.addRoot("/x/y/../z");
    EXPECT_EQ(catalog.roots(), (QStringList{"/a", "/ab", "/x/z"}));
}

TEST_F(FoldersTest, RootsAndCountsIgnoreCase) {
    for (const char* root : {"/photos/cherry", "/photos/Banana", "/photos/apple"}) catalog.addRoot(root);
    // Plain character order would put "Banana" first, as capitals sort before small letters.
    EXPECT_EQ(catalog.roots(), (QStringList{"/photos/apple", "/photos/Banana", "/photos/cherry"}));
    const Photo b = makePhoto("/photos/Banana/1.jpg");
    insertPhotos(catalog, {makePhoto("/photos/cherry/1.jpg"), b, makePhoto("/photos/Banana/2.jpg")});
    catalog.makeVirtualCopy(b, EditRecipe());
    // Rows are counted, not files: two photos and a virtual copy make 3. "/photos/apple" is a root
    // without photos and is left out.
    EXPECT_EQ(catalog.folderCounts(),
              (QList<FolderCount>{{"/photos/Banana", 3}, {"/photos/cherry", 1}}));
}

TEST_F(FoldersTest, RemoveFolderTakesItsTreeButNotItsNeighbours) {
    const Photo a = makePhoto("/a/1.jpg"), ab = makePhoto("/a/b/2.jpg"), other = makePhoto("/ab/3.jpg");
    insertPhotos(catalog, {a, ab, other});
    EditRecipe recipe;
    recipe.tone.exposure = 1;
    catalog.saveRecipe(recipe, ab.id);
    catalog.saveHistory({recipe}, ab.id, 40);
    const QString collection = catalog.createCollection("c");
    catalog.addToCollection({a.id, other.id}, collection);
    catalog.makeVirtualCopy(a, recipe);
    // Written straight into the table, because addRoot() would fold the nested folders into "/".
    catalog.db().write([](Database& db) {
        for (const char* root : {"/", "/a", "/a/c", "/ab"})
            db.execute("INSERT INTO root (path, addedAt) VALUES (?, ?)", {root, QDateTime::currentDateTimeUtc()});
    });
    catalog.forget({makePhoto("/a/gone.jpg")});

    catalog.removeFolder("/a");
    EXPECT_EQ(paths(catalog.loadPhotos().photos), QStringList{"/ab/3.jpg"});
    // The root above the removed folder stays; "/a" and "/a/c" go with it.
    EXPECT_EQ(catalog.roots(), (QStringList{"/", "/ab"}));
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 0);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM history"), 0);
    EXPECT_EQ(catalog.collections(), (QList<PhotoCollection>{{collection, "c", 1}}));
    // One removal is on record after forget() named one file, although removeFolder() took three
    // rows: two photos and a virtual copy.
    EXPECT_EQ(catalog.removedCount(), 1);
}

TEST_F(FoldersTest, CollectionsCountMembersOnce) {
    const Photo a = makePhoto("/a/1.jpg"), b = makePhoto("/a/2.jpg");
    insertPhotos(catalog, {a, b});
    const QString empty = catalog.createCollection("zebra");
    const QString full = catalog.createCollection("Apple");
    const QString twin = catalog.createCollection("Apple");
    EXPECT_NE(full, twin);
    // The same photo twice in one list is one member, so this collection ends with 2.
    catalog.addToCollection({a.id, b.id, a.id}, full);
    const QString addedBefore = *catalog.db().read(
        [&](Database& db) { return db.fetchOneText("SELECT addedAt FROM collectionPhoto WHERE photoID = ?", {a.id}); });
    // Lets the clock move on, so that a rewritten addedAt would differ from the first. Adding a
    // member again must keep its original time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    catalog.addToCollection({a.id}, full);
    EXPECT_EQ(*catalog.db().read([&](Database& db) {
        return db.fetchOneText("SELECT addedAt FROM collectionPhoto WHERE photoID = ?", {a.id});
    }), addedBefore);

    QList<PhotoCollection> list = catalog.collections();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[2], (PhotoCollection{empty, "zebra", 0}));
    EXPECT_EQ(list[0].name, "Apple");
    EXPECT_EQ(list[1].name, "Apple");
    // The two collections named "Apple" may come in either order, so their counts are checked as a
    // sum: 2 and 0.
    EXPECT_EQ(list[0].count + list[1].count, 2);

    catalog.renameCollection(empty, "Zoo");
    // An unknown id is passed over without an error.
    catalog.renameCollection("NO-SUCH-ID", "x");
    EXPECT_EQ(catalog.collections()[2].name, "Zoo");
}

TEST_F(FoldersTest, AddingAnUnknownPhotoAddsNoneOfTheList) {
    const Photo a = makePhoto("/a/1.jpg");
    insertPhotos(catalog, {a});
    const QString collection = catalog.createCollection("c");
    // The valid photo comes first in the list, so its row must be undone when the second one
    // fails.
    EXPECT_THROW(catalog.addToCollection({a.id, "NOT-A-PHOTO"}, collection), DatabaseError);
    EXPECT_THROW(catalog.addToCollection({a.id}, "NOT-A-COLLECTION"), DatabaseError);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM collectionPhoto"), 0);
}

TEST_F(FoldersTest, DeletingACollectionKeepsItsPhotos) {
    const Photo a = makePhoto("/a/1.jpg"), b = makePhoto("/a/2.jpg");
    insertPhotos(catalog, {a, b});
    const QString one = catalog.createCollection("one");
    const QString two = catalog.createCollection("two");
    catalog.addToCollection({a.id, b.id}, one);
    catalog.addToCollection({a.id}, two);
    // Removing something that is no member is no error, unlike adding an unknown photo.
    catalog.removeFromCollection({b.id, "NOT-A-MEMBER"}, one);
    EXPECT_EQ(paths(catalog.loadPhotos(std::nullopt, one).photos), QStringList{"/a/1.jpg"});
    catalog.deleteCollection(one);
    EXPECT_EQ(catalog.loadPhotos().photos.size(), 2);
    EXPECT_EQ(catalog.collections(), (QList<PhotoCollection>{{two, "two", 1}}));
}

TEST_F(FoldersTest, PhotoFilesInAFolderListEachFileOnceAndNoSubfolder) {
    const Photo a = makePhoto("/shoot/a.jpg");
    insertPhotos(catalog, {a, makePhoto("/shoot/b.jpg"), makePhoto("/shoot/sub/c.jpg"), makePhoto("/other/d.jpg")});
    // The copy has a row of its own but shares the file of a.jpg, which must still be listed once.
    catalog.makeVirtualCopy(a, EditRecipe());
    QStringList files = catalog.photoFilesIn("/shoot/");
    files.sort();
    EXPECT_EQ(files, (QStringList{"/shoot/a.jpg", "/shoot/b.jpg"}));
    // A folder given through a symbolic link finds the rows of the folder it leads to.
    const QString real = scratch.path("real");
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, scratch.path("link")));
    // Stored under the canonical path, since the scratch folder may itself lie behind a link.
    insertPhotos(catalog, {makePhoto(QFileInfo(real).canonicalFilePath() + "/e.jpg")});
    EXPECT_EQ(catalog.photoFilesIn(scratch.path("link")), QStringList{QFileInfo(real).canonicalFilePath() + "/e.jpg"});
    EXPECT_TRUE(catalog.photoFilesIn("/nowhere").isEmpty());
}
