/*
 * Checks how the sidebar's folder rows are built and how collections behave in the model.
 * SidebarRows::build is tested alone, from roots, photo counts per folder and one flag per root
 * telling whether it exists. The fixture tests read such rows from a catalog filled before the
 * model starts, then change collections through the model, where settle() has to run before the
 * results are read.
 */
#include "ModelTestSupport.h"

#include "model/SidebarRows.h"

using namespace lumivale;
using namespace lumivale::testing;

TEST(SidebarRows, TheWorkedExample) {
    // Counts include the folders below: /Photos gets 3 + 10 + 4 = 17 and Trip 10 + 4 = 14. The
    // fourth value is the depth under the root, so Trip is at 2 although 2024, with no count of
    // its own, has no row.
    const QList<FolderRow> rows = SidebarRows::build(
        {"/Photos", "/Volumes/Card/DCIM"},
        {{"/Photos", 3}, {"/Photos/2024/Trip", 10}, {"/Photos/2024/Trip/raw", 4}, {"/Volumes/Card/DCIM/100", 7}},
        {true, false});
    const QList<FolderRow> expected{
        {"/Photos", "Photos", 17, 0, true, false},
        {"/Photos/2024/Trip", "Trip", 14, 2, false, false},
        {"/Photos/2024/Trip/raw", "raw", 4, 3, false, false},
        {"/Volumes/Card/DCIM", "DCIM", 7, 0, true, true},
        {"/Volumes/Card/DCIM/100", "100", 7, 1, false, false},
    };
    EXPECT_EQ(rows, expected);
}

TEST(SidebarRows, BelowMeansInsideAFolderNotAPrefix) {
    // "/r2" begins like "/r" but lies outside it, so its 5 photos count nowhere.
    const QList<FolderRow> rows =
        SidebarRows::build({"/r/", "/empty"}, {{"/r/a/b", 2}, {"/r2", 5}, {"/elsewhere", 1}}, {true, true});
    const QList<FolderRow> expected{
        {"/r/", "r", 2, 0, true, false},
        {"/r/a/b", "b", 2, 2, false, false},
        {"/empty", "empty", 0, 0, true, false},
    };
    EXPECT_EQ(rows, expected);
}

using SidebarTest = ModelTest;

TEST_F(SidebarTest, RowsComeFromTheCatalogAndMissingRootsAreMarked) {
    const QString shoot = makeFolder("lib/2024/trip", {"a.jpg", "b.jpg"});
    makeFolder("card/DCIM", {"c.jpg"});
    catalog().scanFolder(scratch.path("lib"));
    catalog().addRoot(scratch.path("lib"));
    catalog().scanFolder(scratch.path("card"));
    catalog().addRoot(scratch.path("card"));
    insertPhotos(catalog(), {makePhoto("/nowhere/x.jpg")});
    // Removed after the scan but before the start, so the catalog still lists a root whose folder
    // is gone.
    ASSERT_TRUE(QDir(scratch.path("card")).removeRecursively());
    AppModel& m = start();
    // Three photos under the two roots plus the one in /nowhere, which gets no row.
    EXPECT_EQ(m.totalPhotos(), 4);
    ASSERT_EQ(m.folderRows().size(), 4);
    EXPECT_EQ(m.folderRows()[0], (FolderRow{scratch.path("card"), "card", 1, 0, true, true}));
    EXPECT_EQ(m.folderRows()[2], (FolderRow{scratch.path("lib"), "lib", 2, 0, true, false}));
    EXPECT_EQ(m.folderRows()[3], (FolderRow{shoot, "trip", 2, 2, false, false}));
}

TEST_F(SidebarTest, Collections) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    AppModel& m = start();
    open(shoot);
    m.createCollection("   ", {id("a.jpg")});
    m.createCollection("\t Trip  ", {id("a.jpg"), id("b.jpg")});
    m.createCollection("Empty", {});
    // Tabs and spaces are trimmed from the ends of a name, but a line break is kept.
    m.createCollection("Line\n", {});
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(m.collections().size(), 3);
    EXPECT_EQ(m.collections()[0].name, "Empty");
    EXPECT_EQ(m.collections()[0].count, 0);
    EXPECT_EQ(m.collections()[1].name, "Line\n");
    EXPECT_EQ(m.collections()[2].name, "Trip");
    EXPECT_EQ(m.collections()[2].count, 2);
    EXPECT_EQ(m.scope(), LibraryScope::folder(shoot)); // a new collection is not opened
    const QString trip = m.collections()[2].id, empty = m.collections()[0].id;

    m.renameCollection(trip, "  ");
    m.renameCollection(trip, " Summer ");
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.collections()[2].name, "Summer");

    m.removeFromCollection(); // not a collection scope: nothing
    EXPECT_EQ(m.photos().size(), 3);
    m.loadScope(LibraryScope::collection(trip));
    ASSERT_TRUE(settle(m));
    m.selectAll();
    m.removeFromCollection();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(m.photos().isEmpty());
    EXPECT_FALSE(m.selectedID());
    EXPECT_EQ(m.collections()[2].count, 0);

    m.deleteCollection(empty);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scope(), LibraryScope::collection(trip));
    // Deleting the open collection falls back to all photos, and the three photos themselves stay.
    m.deleteCollection(trip);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_EQ(m.photos().size(), 3);
}
