/*
 * Checks pointing the catalog at the new place of a moved folder. The first test turns counts into
 * alert texts without a model; the RelocationTest ones run locateFolder on scratch folders.
 * Replies are queued beforehand: dialogs->folders answers the folder panel and dialogs->answers
 * gives the index of the alert button pressed. After the panel, the photos are compared in the
 * background, the alert is shown, and on consent the records, scope and settings move, so the
 * tests settle before reading the outcome.
 */
#include "ModelTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

TEST(RelocationAlert, Texts) {
    const QString locateNote = "Lumivale will look for these photos in \u201C/Volumes/Archive/Trip\u201D from now on. Their edits, "
                               "ratings, keywords, collections and virtual copies stay with them. No file is moved or changed.";
    const QString mergeOne = " 1 of the photos is already in Lumivale at the new place: the two entries will be merged into one "
                             "photo. It keeps its own rating, flag and color label and takes the other entry's only where it "
                             "has none; the keywords and collections of both are kept.";
    {
        // The counts are, in order: photos found, photos in all, already known at the new place,
        // same name but a different picture, edited in both places. Here 12 - 10 = 2 photos will
        // show as missing and 1 pair will be merged.
        const Alert alert = AppModel::relocationAlert({10, 12, 1, 0, 0}, "Trip", "/Volumes/Archive/Trip");
        EXPECT_EQ(alert.style, Alert::Style::informational);
        EXPECT_EQ(alert.message, "10 of 12 photos found in the new folder");
        EXPECT_EQ(alert.informativeText, locateNote + " The 2 that aren't there keep their edits and will show as missing." + mergeOne);
        EXPECT_EQ(alert.buttons, (QStringList{"Locate", "Cancel"}));
    }
    {
        // A single photo, found and with nothing to merge, has its own title, and no sentence is
        // added to the note.
        const Alert alert = AppModel::relocationAlert({1, 1, 0, 0, 0}, "Trip", "/Volumes/Archive/Trip");
        EXPECT_EQ(alert.message, "The photo was found in the new folder");
        EXPECT_EQ(alert.informativeText, locateNote);
    }
    {
        const Alert alert = AppModel::relocationAlert({5, 5, 0, 0, 0}, "Trip", "/x");
        EXPECT_EQ(alert.message, "All 5 photos found in the new folder");
    }
    {
        // One found and one missing: the title keeps the "1 of 2" form while the closing sentence
        // turns to the singular.
        const Alert alert = AppModel::relocationAlert({1, 2, 0, 0, 0}, "Trip", "/x");
        EXPECT_EQ(alert.message, "1 of 2 photos found in the new folder");
        EXPECT_TRUE(alert.informativeText.endsWith(" The 1 that isn't there keeps its edits and will show as missing."));
    }
    {
        // Nothing found turns the alert into a warning and puts Cancel first, so button 0 no
        // longer goes ahead. The merge and double edit sentences are still added, here for 2
        // photos each.
        const Alert alert = AppModel::relocationAlert({0, 3, 2, 0, 2}, "Trip", "/Volumes/Archive");
        EXPECT_EQ(alert.style, Alert::Style::warning);
        EXPECT_EQ(alert.message, "0 of 3 photos found in the new folder");
        EXPECT_EQ(alert.buttons, (QStringList{"Cancel", "Use It Anyway"}));
        EXPECT_EQ(alert.informativeText,
                  "None of the photos Lumivale has for \u201CTrip\u201D are in \u201C/Volumes/Archive\u201D (same names, and the "
                  "same file size or the same capture time and dimensions). It is probably not the right folder: choose the "
                  "one that holds the photos themselves, not the folder around it. 2 of the photos are already in Lumivale "
                  "at the new place: each pair of entries will be merged into one photo. It keeps its own rating, flag and "
                  "color label and takes the other entry's only where it has none; the keywords and collections of both are "
                  "kept. 2 were edited in both places: both edits are kept, the one made at the new place as a virtual copy "
                  "with its own rating, keywords and collections.");
    }
    {
        // A single different picture under the same name outweighs 3 of 3 found: the only button
        // is OK, so there is no way to go on. The text takes its "1 of the 3" from the fourth and
        // third counts.
        const Alert alert = AppModel::relocationAlert({3, 3, 3, 1, 0}, "Trip", "/New");
        EXPECT_EQ(alert.style, Alert::Style::warning);
        EXPECT_EQ(alert.message, "That folder already holds different photos with the same names");
        EXPECT_EQ(alert.informativeText,
                  "1 of the 3 photos Lumivale already has in \u201C/New\u201D shares its name with a photo of \u201CTrip\u201D but "
                  "is a different picture (another file size or capture date). It is probably another shoot. Nothing was "
                  "changed. Choose the folder that holds the photos of \u201CTrip\u201D themselves.");
        EXPECT_EQ(alert.buttons, QStringList{"OK"});
    }
}

using RelocationTest = ModelTest;

TEST_F(RelocationTest, AMovedFolderIsFollowedWithItsMarks) {
    const QString old = makeFolder("lib/Trip", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(old);
    m.setSelection({id("a.jpg")});
    m.setRating(4);
    const QString moved = scratch.path("archive/Trip 2024");
    QDir().mkpath(scratch.path("archive"));
    ASSERT_TRUE(QDir().rename(old, moved));
    // Asks for the check directly, with no signal from the volume watch.
    m.updateOfflineFolders();
    ASSERT_TRUE(m.offlineNotice());
    EXPECT_EQ(m.missingFolders(), QStringList{old});

    // Cancelling the panel leaves nothing behind.
    m.locateFolder(old);
    ASSERT_EQ(dialogs->panels.size(), 1);
    EXPECT_EQ(dialogs->panels[0].prompt, "Choose");
    EXPECT_EQ(dialogs->panels[0].message, "Where is \u201CTrip\u201D now? Choose the folder itself, at its new place or "
                                          "under its new name. Nothing is copied or changed.");
    // The panel starts in the parent of the lost folder, where a folder that was merely renamed
    // can be found.
    EXPECT_EQ(dialogs->panels[0].directory, scratch.path("lib"));
    EXPECT_FALSE(m.merging());

    // The same folder again.
    dialogs->folders.push_back(old + "/");
    m.locateFolder(old);
    EXPECT_EQ(m.errorMessage(), QString("That is where Lumivale already looks for \u201CTrip\u201D."));
    // Cleared so that the check after the real move sees only that move's outcome.
    m.setErrorMessage(std::nullopt);

    dialogs->folders.push_back(moved);
    dialogs->answers.push_back(0); // Locate
    m.locateFolder(old);
    // The status is already set when locateFolder returns; the work itself ends during settle.
    EXPECT_TRUE(m.merging());
    ASSERT_TRUE(settle(m));
    // One alert in all: the cancelled panel and the unchanged folder stopped before any was shown.
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_EQ(dialogs->alerts[0].message, "All 2 photos found in the new folder");
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.merging());
    EXPECT_FALSE(m.relocating());
    // The moved folder was the open one, so the scope and the remembered folder have to follow it,
    // or the next start would look in the old place.
    EXPECT_EQ(m.scope(), LibraryScope::folder(moved));
    EXPECT_EQ(settings->text("lastFolder"), moved);
    EXPECT_EQ(settings->text("lastScope"), "folder");
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(photo("a.jpg").rating, 4);
    EXPECT_EQ(photo("a.jpg").folder, moved);
    EXPECT_FALSE(m.offlineNotice());
}

TEST_F(RelocationTest, RecordsMergedAtTheNewPlaceLeaveTheList) {
    const QString old = makeFolder("Trip", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(old);
    // The ids from before the move show later which record of each pair survived.
    const QString oldA = id("a.jpg"), oldB = id("b.jpg");
    m.setSelection({oldA});
    m.setRating(3);
    const QString moved = scratch.path("Moved");
    ASSERT_TRUE(QDir().rename(old, moved));
    // The new place was opened too, and its records were given keywords: the moving records merge into them.
    QList<Photo> there = catalog().scanFolder(moved).photos;
    for (Photo& p : there) p.keywords = "found";
    // With keywords on both records there, each old record meets one that carries a mark of its
    // own.
    catalog().setKeywords(there);
    dialogs->folders.push_back(moved);
    dialogs->answers.push_back(0);
    m.locateFolder(old);
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(dialogs->alerts[0].informativeText.contains("each pair of entries will be merged"));
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"}));
    // a carried a mark, so the record there merged into it; b carried nothing and merged into the one there.
    EXPECT_EQ(id("a.jpg"), oldA);
    EXPECT_EQ(photo("a.jpg").rating, 3);
    // The surviving record keeps its rating of 3 and gains the keywords of the other one.
    EXPECT_EQ(photo("a.jpg").keywords, "found");
    EXPECT_NE(id("b.jpg"), oldB);
    EXPECT_EQ(photo("b.jpg").keywords, "found");
    // A merged record's id leaves the list for good: b's old id is reported as departed, while a's
    // lives on and must not be.
    EXPECT_FALSE(m.departedIDs().contains(oldA));
    EXPECT_TRUE(m.departedIDs().contains(oldB));
}

TEST_F(RelocationTest, RefusalsAndBusyStates) {
    const QString old = makeFolder("Trip", {"a.jpg"});
    const QString empty = scratch.path("Nothing");
    QDir().mkpath(empty);
    AppModel& m = start();
    open(old);
    // The alert cancelled: nothing changes.
    dialogs->folders.push_back(empty);
    dialogs->answers.push_back(0); // Cancel (0 found: Cancel comes first)
    m.locateFolder(old);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(dialogs->alerts.last().buttons, (QStringList{"Cancel", "Use It Anyway"}));
    EXPECT_EQ(m.scope(), LibraryScope::folder(old));
    EXPECT_FALSE(m.errorMessage());

    // A folder the catalog has nothing of.
    dialogs->folders.push_back(old);
    // The roles are swapped: the folder to locate is the one without photos, and the panel answers
    // with the one that has them.
    m.locateFolder(empty);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.errorMessage(), QString("Lumivale holds no photos in \u201CNothing\u201D, so there is nothing to point at a new place."));

    // Busy: a status shown refuses quietly; a scan refuses with a message.
    m.setErrorMessage(std::nullopt);
    m.setMerging(QString("Merging 3 photos"));
    m.locateFolder(old);
    EXPECT_FALSE(m.errorMessage());
    // Must be cleared first, as a status still set would refuse the next call without the message
    // expected there.
    m.setMerging(std::nullopt);
    m.openFolder(old);
    // There is no settle after openFolder, so its scan is still running when this call arrives.
    m.locateFolder(old);
    EXPECT_EQ(m.errorMessage(), QString("Lumivale is still reading a folder. Locate the folder when that has finished."));
    ASSERT_TRUE(settle(m));
}
