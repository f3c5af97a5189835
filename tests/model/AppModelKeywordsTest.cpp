/*
 * Drives an AppModel over small scratch folders and checks keyword entry and counting, saved
 * versions, resets, replaced recipes and the swap of a crop's orientation. A change shows in the
 * model at once, while the catalog is written on another thread, so a test settles the model
 * before it reads the catalog or looks for a save error. Calls that work on the current recipe
 * need a photo chosen with setSelectedID first.
 */
#include "EditingTestSupport.h"

#include "recipe/CropShape.h"

#include <QLocale>

using namespace lumivale;
using namespace lumivale::testing;

using KeywordsTest = EditingTest;

TEST_F(KeywordsTest, TypedKeywordsAreTrimmedAndStoredOnTheTargets) {
    // The text is split at commas, and each part is trimmed and dropped when empty, so the first
    // case leaves just sea and sky. White space inside a part stays: a line break in the middle of
    // a keyword survives.
    const struct {
        QString typed, stored;
    } cases[] = {
        {" sea , ,sky\t,", "sea, sky"},
        {"one", "one"},
        {" line\nbreak ", "line\nbreak"},
        {" , ,", ""},
        {"", ""},
    };
    AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
    m.setSelection({id("a.jpg"), id("b.jpg")});
    for (const auto& c : cases) {
        m.saveKeywords(c.typed);
        EXPECT_EQ(photo("a.jpg").keywords, c.stored);
        EXPECT_EQ(photo("b.jpg").keywords, c.stored);
        EXPECT_EQ(photo("c.jpg").keywords, "");
    }
    m.saveKeywords("sea, sky");
    ASSERT_TRUE(settle(m)); // written on the writer thread
    const auto rows = catalog().loadPhotos();
    for (const Photo& p : rows.photos) EXPECT_EQ(p.keywords, p.fileName == "c.jpg" ? "" : "sea, sky");

    // The same keywords again write nothing: a catalog that refuses every write stays quiet.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(scratch.catalogPath()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER noKeywords BEFORE UPDATE ON photo BEGIN SELECT RAISE(ABORT, 'read-only'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The trigger belongs to the database file, so it outlives this connection and also stops the
    // model's own updates.
    sqlite3_close(db);
    // Cleaned up, this equals the stored "sea, sky"; an update sent anyway would hit the trigger
    // and leave an error message.
    m.saveKeywords(" sea,sky ");
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.errorMessage());
    // A real change does run into the trigger, which shows that the silence before came from no
    // update being sent.
    m.saveKeywords("sea");
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("That couldn't be saved: "));
    EXPECT_EQ(photo("a.jpg").keywords, "sea"); // kept in memory
}

TEST_F(KeywordsTest, SuggestionsByCountThenPlainOrder) {
    AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
    m.setSelection({id("a.jpg")});
    m.saveKeywords("sea, Sea, beach, sea");
    m.setSelection({id("b.jpg")});
    m.saveKeywords("beach, \u00E9t\u00E9, sky");
    // beach counts two over both photos and sea two within a.jpg, so they lead; the other three
    // have one each and follow by character code, the capital first and the accented letter last.
    EXPECT_EQ(m.keywordCounts(), (QStringList{"beach", "sea", "Sea", "sky", "\u00E9t\u00E9"}));
}

TEST_F(KeywordsTest, KeywordsGoToTheGivenPhotosNotTheTargets) {
    AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
    m.setSelection({id("a.jpg")});
    m.saveKeywords({id("b.jpg"), "gone-id", id("c.jpg")}, " sea,, sky ");
    EXPECT_EQ(photo("a.jpg").keywords, "");
    EXPECT_EQ(photo("b.jpg").keywords, "sea, sky");
    EXPECT_EQ(photo("c.jpg").keywords, "sea, sky");
    ASSERT_TRUE(settle(m));
    for (const Photo& p : catalog().loadPhotos().photos) EXPECT_EQ(p.keywords, p.fileName == "a.jpg" ? "" : "sea, sky");
}

TEST_F(KeywordsTest, KeywordCountsAreKeptUntilKeywordsOrPhotosChange) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    m.saveKeywords({id("a.jpg"), id("b.jpg")}, "sea, sky");
    const QStringList& first = m.keywordCounts();
    EXPECT_EQ(first, (QStringList{"sea", "sky"}));
    EXPECT_EQ(&m.keywordCounts(), &first); // the kept list, not a new count
    m.saveKeywords({id("a.jpg")}, "sky, beach");
    EXPECT_EQ(m.keywordCounts(), (QStringList{"sky", "beach", "sea"}));
    m.saveKeywords({id("a.jpg")}, "sky, beach"); // nothing changed: still right
    EXPECT_EQ(m.keywordCounts(), (QStringList{"sky", "beach", "sea"}));
    // A new scope brings other photos: counted afresh.
    m.openFolder(makeFolder("other", {"x.jpg"}));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.keywordCounts(), QStringList());
}

TEST_F(KeywordsTest, VersionsAreNamedRestoredAndDeleted) {
    AppModel& m = startWith({"a.jpg"});
    m.setSelectedID(id("a.jpg"));
    // Version names carry the clock's time in the system locale's short format, so the expected
    // text is built the same way.
    const QString time = QLocale::system().toString(QTime(14, 5), QLocale::ShortFormat);
    for (int n = 1; n <= 3; ++n) {
        EditRecipe changed = m.currentRecipe();
        changed.tone.exposure = n;
        m.setCurrentRecipe(changed);
        m.saveVersion();
    }
    auto versions = m.currentRecipe().snapshots;
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[2].name, "Version 3 \u00B7 " + time);
    // A version holds a recipe without versions of its own, or each save would nest the earlier
    // ones.
    EXPECT_TRUE(versions[0].recipe.snapshots.empty());
    EXPECT_TRUE(m.undoStack(id("a.jpg")).empty()); // not an undo step

    // Restoring takes a checkpoint of exposure 3 before it sets exposure 1, so the undo below
    // lands on 3.
    m.restoreVersion(versions[0]);
    EXPECT_EQ(m.currentRecipe().tone.exposure, 1);
    EXPECT_EQ(m.currentRecipe().snapshots, versions); // the newer versions stay
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe().tone.exposure, 3);

    m.deleteVersion(versions[1].id);
    ASSERT_EQ(m.currentRecipe().snapshots.size(), 2u);
    EXPECT_EQ(m.currentRecipe().snapshots[1].id, versions[2].id);
    // Undo brings back just that version; the edit before it stays.
    const EditRecipe beforeDelete = m.currentRecipe();
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe().snapshots, versions);
    EXPECT_EQ(m.currentRecipe().tone.exposure, 3);
    m.redoEdit();
    EXPECT_EQ(m.currentRecipe(), beforeDelete);
    const size_t steps = m.undoStack(id("a.jpg")).size();
    m.deleteVersion("no such id"); // changes nothing: no step, redo kept
    m.restoreVersion(m.currentRecipe().snapshots[1]); // the photo is at this version already
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), steps);
    // The first call goes from exposure 3 to 1 and adds a step; the second finds the photo already
    // at 1 and adds none.
    m.restoreVersion(m.currentRecipe().snapshots[0]);
    m.restoreVersion(m.currentRecipe().snapshots[0]);
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), steps + 1);
    clock->advance(60 * 1000);
    // Two versions are left, so the new one is number 2 + 1 = 3 again. Numbers can repeat; tell
    // versions apart by id.
    m.saveVersion();
    EXPECT_EQ(m.currentRecipe().snapshots.back().name,
              "Version 3 \u00B7 " + QLocale::system().toString(QTime(14, 6), QLocale::ShortFormat));
}

TEST_F(KeywordsTest, ResetAllAndHistoryJumpsAreUndoable) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    m.setSelectedID(a);
    m.setCurrentRecipe(exposure(2));
    m.saveVersion();
    const EditRecipe edited = m.currentRecipe();
    // Resetting clears the saved versions too, and one undo has to bring back both them and the
    // exposure.
    m.resetAll();
    EXPECT_EQ(m.currentRecipe(), EditRecipe());
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.thumbVersion().value(a), 1); // rendered at once in the library
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe(), edited);

    // Unlike resetAll, replacing the recipe keeps the photo's versions, though exposure(-1) has
    // none.
    m.replaceRecipe(exposure(-1));
    EXPECT_EQ(m.currentRecipe().tone.exposure, -1);
    EXPECT_EQ(m.currentRecipe().snapshots, edited.snapshots);
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe(), edited);

    m.setSelectedID(std::nullopt);
    m.resetAll();
    EXPECT_EQ(m.recipe(a), edited);
}

TEST_F(KeywordsTest, SwappingTheCropOrientation) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    m.setSelectedID(a);
    EditRecipe landscape;
    landscape.geometry.aspect = "3:2";
    landscape.geometry.crop = {0.1, 0.2, 0.8, 0.6};
    m.setCurrentRecipe(landscape);

    // Outside the edit screen, or before the overlay told its frame, nothing happens.
    m.applyCropAspect();
    m.setMode(AppModel::Mode::edit);
    m.applyCropAspect();
    EXPECT_EQ(m.currentRecipe(), landscape);

    m.setCropFrameAspect(1.5);
    m.setCropPhotoAspect(1.5);
    m.applyCropAspect();
    // The expected crop comes from CropShape itself, so this checks what the model passes to it
    // and stores, not the geometry.
    const auto turned = CropShape::applyAspect("3:2", 1.5, landscape.geometry.crop, 1.5);
    EXPECT_EQ(m.currentRecipe().geometry.aspect, "2:3");
    EXPECT_EQ(m.currentRecipe().geometry.crop, turned.crop);
    m.undoEdit(); // both stores are one step
    EXPECT_EQ(m.currentRecipe(), landscape);

    EditRecipe square;
    square.geometry.aspect = "1:1";
    square.geometry.crop = {0.25, 0, 0.5, 1};
    // Half the width of a frame twice as wide as it is high makes a square, 0.5 * 2 = 1, so
    // turning 1:1 leaves aspect and crop as they are and must not add a step.
    m.setCropFrameAspect(2);
    m.setCurrentRecipe(square);
    const auto stack = m.undoStack(a);
    m.applyCropAspect();
    EXPECT_EQ(m.currentRecipe(), square);
    EXPECT_EQ(m.undoStack(a), stack);
}
