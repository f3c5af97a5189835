/*
 * Checks how virtual copies enter and leave the photo list, and what happens to edits, selection
 * and totals. Each test opens a folder, selects photos and makes or deletes copies. A copy has its
 * source's file name, so names() lists that name again, while its path adds a "#copy-" marker.
 */
#include "ModelTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

using CopiesTest = ModelTest;

TEST_F(CopiesTest, CopiesLandAfterTheirSourcesAndCarryTheirEdits) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    const auto scanned = catalog().scanFolder(shoot);
    EditRecipe edit;
    edit.tone.exposure = 0.7;
    // Stored before the model starts, so the edit is one it loads from the catalog.
    for (const Photo& p : scanned.photos)
        if (p.fileName == "b.jpg") catalog().saveRecipe(edit, p.id);
    AppModel& m = start();
    open(shoot);
    m.setSortKey(SortKey::rating);
    m.setSelection({id("a.jpg"), id("b.jpg"), id("c.jpg")});
    m.makeVirtualCopy();
    ASSERT_TRUE(settle(m));
    // Sources and copies alternate, so indexes 1, 3 and 5 are the copies of a, b and c.
    EXPECT_EQ(names(), (QStringList{"a.jpg", "a.jpg", "b.jpg", "b.jpg", "c.jpg", "c.jpg"}));
    const Photo& lastCopy = m.photos()[5];
    EXPECT_TRUE(lastCopy.isVirtualCopy());
    EXPECT_EQ(m.selectedID(), lastCopy.id);
    EXPECT_EQ(m.selection(), QSet<QString>{lastCopy.id});
    EXPECT_EQ(m.recipes().value(m.photos()[3].id).tone.exposure, 0.7);
    EXPECT_FALSE(m.recipes().contains(m.photos()[1].id)); // a copy of an unedited photo reads as unedited
    EXPECT_EQ(m.totalPhotos(), 6);

    // Copying a copy builds on the file's path, not on the copy's.
    m.makeVirtualCopy();
    // The last copy was left selected, so this is a copy of c.jpg's copy.
    const Photo& again = *m.selectedPhoto();
    EXPECT_EQ(again.path.count("#copy-"), 1);
    EXPECT_TRUE(again.path.startsWith(shoot + "/c.jpg#copy-"));
}

TEST_F(CopiesTest, DeletingTakesOnlyTheCopies) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(shoot);
    m.setSelection({id("b.jpg")});
    m.makeVirtualCopy();
    m.makeVirtualCopy();
    // The second call copied the first copy, which was selected by then.
    const QString copyB = m.photos()[2].id, copyCopy = *m.selectedID();
    m.setSelection({id("a.jpg")});
    m.deleteVirtualCopy(); // no copy among the targets: nothing at all
    EXPECT_EQ(m.photos().size(), 4);

    // The original b.jpg is selected too and must survive.
    m.setSelection({id("b.jpg"), copyB, copyCopy});
    m.setSelectedID(copyB);
    m.deleteVirtualCopy();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(m.selectedID(), id("a.jpg"));
    EXPECT_TRUE(m.departedIDs().contains(copyB));
    EXPECT_EQ(m.totalPhotos(), 2);

    m.setSelection({id("b.jpg")});
    m.makeVirtualCopy();
    // Deleting the copy open in the editor must also leave edit mode.
    m.openInEditor(*m.selectedPhoto());
    m.deleteVirtualCopy();
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
    EXPECT_EQ(m.selectedID(), id("a.jpg"));
}
