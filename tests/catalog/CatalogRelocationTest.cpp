/*
 * Checks Catalog::relocate(), which points photo rows from an old folder to a new one, and
 * relocationMatch(), which counts beforehand what such a move would meet. Rows keep their ids
 * through a move, so the tests add rows, relocate, and read them again by id. Where a row already
 * sits at a new path, the two are merged, kept side by side as photo and virtual copy, or refused
 * as a conflict. A refused or failed move must leave the catalog unchanged, which the tests prove
 * by comparing full dumps from before and after.
 */
#include "CatalogTestSupport.h"
#include "fixtures/FixtureImages.h"
#include "catalog/RelocateError.h"
#include "catalog/RelocationFollower.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

struct Relocation : ::testing::Test {
    void SetUp() override { catalog = std::make_unique<Catalog>(scratch.catalogPath()); }

    QString at(const QString& relative) const { return scratch.path(relative); }

    // Adds a row only. Tests that need the file in the new folder write it themselves, and without
    // it the photo counts as not found. The change is applied before the insert, so it can set
    // marks, sizes or even the path.
    Photo add(const QString& relative, const std::function<void(Photo&)>& change = {}) {
        Photo photo = makePhoto(at(relative));
        if (change) change(photo);
        insertPhotos(*catalog, {photo});
        return photo;
    }

    // Gives a photo a saved recipe, which is what makes it "edited" when two rows meet.
    void edit(const Photo& photo, double exposure) {
        EditRecipe recipe;
        recipe.tone.exposure = exposure;
        catalog->saveRecipe(recipe, photo.id);
    }

    // Reads the row afresh, since the Photo held by a test still has its old path. Empty when a
    // merge has deleted the row.
    std::optional<Photo> row(const QString& id) {
        const QList<Photo> rows = catalog->db().read([&](Database& db) {
            return PhotoRows::fetch(db, QStringLiteral("SELECT * FROM photo WHERE id = ?"), {id});
        });
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }

    QStringList texts(const QString& sql) {
        return catalog->db().read([&](Database& db) { return db.fetchTexts(sql); });
    }

    // Every row of every table, as text: equal dumps mean an unchanged catalog.
    QStringList dump() {
        QStringList lines;
        catalog->db().read([&](Database& db) {
            for (const char* table : {"photo", "recipe", "history", "root", "collection", "collectionPhoto", "removedFile"}) {
                // The fixed order keeps two dumps comparable, as SQLite promises none without it.
                db.forEachRow(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table), {}, [&](const Row& r) {
                    QStringList values{table};
                    for (int c = 0; c < r.columnCount(); ++c) values << r.optionalText(c).value_or("NULL");
                    lines << values.join('|');
                });
            }
        });
        return lines;
    }

    Scratch scratch;
    std::unique_ptr<Catalog> catalog;
};

} // namespace

TEST_F(Relocation, RepointsRowsAtOrUnderTheOldFolderOnly) {
    const Photo a = add("Old/Shoot/a.jpg");
    const Photo b = add("Old/Shoot/day1/b.jpg");
    const Photo c = add("Old/Shooting/c.jpg");
    ASSERT_TRUE(writeFile(at("New/Shoot/a.jpg")));

    const RelocateResult result = catalog->relocate(at("Old/Shoot"), at("New/Shoot/"));
    // Both rows move although only a.jpg exists in the new folder; a missing file is counted, not
    // refused. "Old/Shooting" shares the first letters of the old folder but is not under it.
    EXPECT_EQ(result, (RelocateResult{.moved = 2, .merged = 0, .notFound = 1, .roots = 0, .keptAsCopies = 0}));
    EXPECT_EQ(row(a.id)->path, at("New/Shoot/a.jpg"));
    EXPECT_EQ(row(a.id)->folder, at("New/Shoot"));
    EXPECT_EQ(row(b.id)->path, at("New/Shoot/day1/b.jpg"));
    EXPECT_EQ(row(b.id)->folder, at("New/Shoot/day1"));
    EXPECT_EQ(row(c.id), c);
}

TEST_F(Relocation, VirtualCopiesMoveWithTheirFilesButAreNotLookedFor) {
    const Photo a = add("Old/a.jpg");
    const Photo copy = catalog->makeVirtualCopy(a, EditRecipe());
    const RelocateResult result = catalog->relocate(at("Old"), at("New"));
    EXPECT_EQ(result.moved, 2);
    // Two rows moved but one file was looked for: the copy has no file of its own, and its
    // "#copy-" path names none on disk.
    EXPECT_EQ(result.notFound, 1);
    // A virtual copy's path is its master's with a suffix from the first eight characters of its
    // id, so it has to follow the master's new path.
    EXPECT_EQ(row(copy.id)->path, at("New/a.jpg") + "#copy-" + copy.id.left(8));
    EXPECT_EQ(row(copy.id)->folder, at("New"));
}

TEST_F(Relocation, RefusesADiskTheSameFolderAndChangesNothing) {
    add("Old/a.jpg");
    const QStringList before = dump();
    const struct {
        QString from, to;
        RelocateError error;
        const char* message;
    } cases[] = {
        {"/", at("New"), RelocateError::notAFolder(), "A whole disk can't be used as the folder."},
        {at("Old"), "/", RelocateError::notAFolder(), "A whole disk can't be used as the folder."},
        {"", at("New"), RelocateError::notAFolder(), "A whole disk can't be used as the folder."},
        {at("Old"), "", RelocateError::notAFolder(), "A whole disk can't be used as the folder."},
        {at("Old"), at("Old"), RelocateError::sameFolder(), "That is the folder Lumivale already has."},
        {at("Old"), at("Old/x/../"), RelocateError::sameFolder(), "That is the folder Lumivale already has."},
    };
    // The errors are compared by kind and by text. Paths are cleaned first, which is why
    // "Old/x/../" counts as the same folder.
    for (const auto& c : cases) {
        try {
            catalog->relocate(c.from, c.to);
            ADD_FAILURE() << c.from.toStdString() << " -> " << c.to.toStdString();
        } catch (const RelocateError& error) {
            EXPECT_EQ(error, c.error);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(dump(), before);
    // The preview checks nothing and just counts.
    EXPECT_EQ(catalog->relocationMatch("/", at("New")).total, 1);
    EXPECT_EQ(catalog->relocationMatch(at("Old"), at("Old")), RelocationMatch{}); // nothing would move
}

TEST_F(Relocation, ANewFolderInsideTheOldOneLeavesWhatIsAlreadyThere) {
    const Photo there = add("a/b/x.jpg");
    const Photo top = add("a/y.jpg");
    const Photo side = add("a/c/z.jpg");
    // The rows under a/b are already in place and must be left out; moved by the same rule,
    // a/b/x.jpg would become a/b/b/x.jpg.
    const RelocateResult result = catalog->relocate(at("a"), at("a/b"));
    EXPECT_EQ(result.moved, 2);
    EXPECT_EQ(row(there.id)->path, at("a/b/x.jpg"));
    EXPECT_EQ(row(top.id)->path, at("a/b/y.jpg"));
    EXPECT_EQ(row(side.id)->path, at("a/b/c/z.jpg"));
    EXPECT_EQ(row(side.id)->folder, at("a/b/c"));
}

TEST_F(Relocation, RowsMayTakeEachOthersOldPaths) {
    // /s -> its parent: /s/s/a.jpg takes the path /s/a.jpg leaves.
    const Photo outer = add("p/s/a.jpg");
    const Photo inner = add("p/s/s/a.jpg");
    // A new path held by a row that is itself about to move is no conflict: "p/s/a.jpg" becomes
    // free when the outer photo goes to "p/a.jpg".
    EXPECT_EQ(catalog->relocate(at("p/s"), at("p")).moved, 2);
    EXPECT_EQ(row(outer.id)->path, at("p/a.jpg"));
    EXPECT_EQ(row(inner.id)->path, at("p/s/a.jpg"));
}

TEST_F(Relocation, DifferentPhotosAtTheNewPathsStopEverything) {
    // Changes both size and time, because rows that differ in size alone can still pass as the
    // same shot.
    const auto different = [](Photo& photo) {
        photo.fileSize = 999;
        photo.captureDate = photo.captureDate->addSecs(5);
    };
    add("Old/a.jpg");
    add("New/a.jpg", different);
    const QStringList before = dump();
    try {
        catalog->relocate(at("Old"), at("New"));
        FAIL();
    } catch (const RelocateError& error) {
        EXPECT_EQ(error, RelocateError::differentPhotos(1));
        EXPECT_STREQ(error.what(),
                     "That folder already holds different photos with the same names (1 photo). Nothing was changed.");
    }
    EXPECT_EQ(dump(), before);

    add("Old/b.jpg");
    add("New/b.jpg", different);
    add("Old/c.jpg");
    add("New/c.jpg", different);
    try {
        catalog->relocate(at("Old"), at("New"));
        FAIL();
    } catch (const RelocateError& error) {
        // The count covers each clashing pair, not just the first one found: a, b and c.
        EXPECT_EQ(error.count(), 3);
        EXPECT_STREQ(error.what(),
                     "That folder already holds different photos with the same names (3 photos). Nothing was changed.");
    }
    EXPECT_EQ(catalog->relocationMatch(at("Old"), at("New")).conflicts, 3);
}

TEST_F(Relocation, AVirtualCopyMeetingARowIsAConflictEvenWhenAlike) {
    const Photo a = add("Old/a.jpg");
    const Photo copy = catalog->makeVirtualCopy(a, EditRecipe());
    add("New/a.jpg");
    // Takes the very path the copy would move to. Both are plain rows otherwise, so only the
    // meeting with a virtual copy makes the conflict.
    const Photo sameSuffix = makePhoto(at("New/a.jpg") + "#copy-" + copy.id.left(8));
    insertPhotos(*catalog, {sameSuffix});
    // The two a.jpg rows are alike and could merge; the one conflict is the copy's.
    EXPECT_EQ(catalog->relocationMatch(at("Old"), at("New")).conflicts, 1);
    EXPECT_THROW(catalog->relocate(at("Old"), at("New")), RelocateError);
}

TEST_F(Relocation, SameShotWithOtherSizeMergesWhenTimeAndPixelsAgree) {
    const auto sized = [](Photo& photo) {
        photo.pixelWidth = 600;
        photo.pixelHeight = 400;
    };
    const Photo moving = add("Old/a.jpg", [&](Photo& photo) {
        sized(photo);
        photo.rating = 3;
    });
    const Photo there = add("New/a.jpg", [&](Photo& photo) {
        sized(photo);
        photo.fileSize = 555;
        // Half a second apart still counts as the same time. With equal pixel sizes, that
        // outweighs the different file size.
        photo.captureDate = photo.captureDate->addMSecs(500);
    });
    const RelocationMatch match = catalog->relocationMatch(at("Old"), at("New"));
    EXPECT_EQ(match.existing, 1);
    EXPECT_EQ(match.conflicts, 0);

    const RelocateResult result = catalog->relocate(at("Old"), at("New"));
    // One pair counts in both numbers: merged because two rows became one, moved because the
    // surviving row came from the old folder.
    EXPECT_EQ(result.merged, 1);
    EXPECT_EQ(result.moved, 1);
    EXPECT_FALSE(row(there.id));
    EXPECT_EQ(row(moving.id)->path, at("New/a.jpg"));
    EXPECT_EQ(row(moving.id)->rating, 3);
}

TEST_F(Relocation, WhenBothAreEditedTheRowThereBecomesAVirtualCopy) {
    const Photo moving = add("Old/a.jpg", [](Photo& photo) { photo.keywords = "Beach"; });
    const Photo there = add("New/a.jpg", [](Photo& photo) {
        photo.rating = 4;
        photo.colorLabel = "red";
    });
    edit(moving, 1);
    edit(there, -1);
    // The preview announces the case in which relocate() will keep two rows instead of one.
    EXPECT_EQ(catalog->relocationMatch(at("Old"), at("New")).bothEdited, 1);

    const RelocateResult result = catalog->relocate(at("Old"), at("New"));
    EXPECT_EQ(result, (RelocateResult{.moved = 1, .merged = 1, .notFound = 1, .roots = 0, .keptAsCopies = 1}));
    // The moved row takes over the rating and color of the row there and keeps its own keywords,
    // so no mark is lost whichever row is shown.
    const Photo moved = *row(moving.id);
    EXPECT_EQ(moved.path, at("New/a.jpg"));
    EXPECT_EQ(moved.rating, 4);
    EXPECT_EQ(moved.colorLabel, QString("red"));
    EXPECT_EQ(moved.keywords, "Beach");
    const Photo kept = *row(there.id);
    // Neither edit may be thrown away, so the row there stays under its own id and with its own
    // recipe, but gives up the plain path to the moved row.
    EXPECT_EQ(kept.path, at("New/a.jpg") + "#copy-" + there.id.left(8));
    EXPECT_EQ(kept.folder, at("New"));
    EXPECT_EQ(catalog->loadRecipe(moving.id)->tone.exposure, 1);
    EXPECT_EQ(catalog->loadRecipe(there.id)->tone.exposure, -1);
}

TEST_F(Relocation, AKeptCopyTakesTheWholeIdWhenItsShortPathIsTaken) {
    const Photo moving = add("Old/a.jpg");
    const Photo there = add("New/a.jpg");
    edit(moving, 1);
    edit(there, -1);
    // Occupies the short "#copy-" path beforehand. The callback replaces the path made from
    // "New/b.jpg" before the row is inserted.
    add("New/b.jpg", [&](Photo& photo) { photo.path = at("New/a.jpg") + "#copy-" + there.id.left(8); });
    EXPECT_EQ(catalog->relocate(at("Old"), at("New")).keptAsCopies, 1);
    EXPECT_EQ(row(there.id)->path, at("New/a.jpg") + "#copy-" + there.id);
}

TEST_F(Relocation, TheRowWithUserDataSurvivesAMerge) {
    // The moving row has a rating, the row there nothing: the moving row stays.
    const Photo rated = add("Old/a.jpg", [](Photo& photo) { photo.rating = 2; });
    const Photo plain = add("New/a.jpg");
    // The moving row has nothing, the row there a flag: the row there stays, the moving row goes.
    const Photo bare = add("Old/b.jpg");
    const Photo flagged = add("New/b.jpg", [](Photo& photo) { photo.flag = 1; });
    // Neither holds anything: the moving row stays.
    const Photo first = add("Old/c.jpg");
    const Photo second = add("New/c.jpg");

    const RelocateResult result = catalog->relocate(at("Old"), at("New"));
    EXPECT_EQ(result.merged, 3);
    // Three pairs merge but two rows move: for b.jpg the moving row is dropped and the flagged one
    // was already in place.
    EXPECT_EQ(result.moved, 2);
    // No file was written in the new folder. The b.jpg pair is counted here too, although its
    // moving row is gone.
    EXPECT_EQ(result.notFound, 3);
    EXPECT_EQ(row(rated.id)->path, at("New/a.jpg"));
    EXPECT_FALSE(row(plain.id));
    EXPECT_FALSE(row(bare.id));
    EXPECT_EQ(row(flagged.id)->path, at("New/b.jpg"));
    EXPECT_EQ(row(first.id)->path, at("New/c.jpg"));
    EXPECT_FALSE(row(second.id));
    // Six rows less one for each merged pair.
    EXPECT_EQ(count(*catalog, "SELECT COUNT(*) FROM photo"), 3);
}

TEST_F(Relocation, AMergeCarriesTheEditHistoryAndCollectionsOver) {
    // The row there will hold an edit, so this comma is what keeps the moving row alive and makes
    // the edit travel to it.
    const Photo moving = add("Old/a.jpg", [](Photo& photo) { photo.keywords = "  ,\t"; }); // only a comma: data
    const Photo there = add("New/a.jpg");
    edit(there, 0.5);
    catalog->saveHistory({EditRecipe()}, there.id, 40);
    const QString both = catalog->createCollection("Both");
    const QString thereOnly = catalog->createCollection("There");
    catalog->addToCollection({moving.id, there.id}, both);
    catalog->addToCollection({there.id}, thereOnly);
    // Read before the move, to show below that the membership is carried over with its time
    // instead of being made anew.
    const QString addedThere = texts("SELECT addedAt FROM collectionPhoto WHERE collectionID = '" + thereOnly + "'")[0];

    catalog->relocate(at("Old"), at("New"));
    EXPECT_FALSE(row(there.id));
    EXPECT_EQ(catalog->loadRecipe(moving.id)->tone.exposure, 0.5);
    EXPECT_EQ(catalog->loadHistory(moving.id).size(), 1u);
    EXPECT_EQ(catalog->loadPhotos(std::nullopt, thereOnly).photos.size(), 1);
    // Both rows were members here, so the two memberships must end as one.
    EXPECT_EQ(catalog->loadPhotos(std::nullopt, both).photos.size(), 1);
    EXPECT_EQ(texts("SELECT addedAt FROM collectionPhoto WHERE collectionID = '" + thereOnly + "'")[0], addedThere);
}

TEST_F(Relocation, MergingMarksKeepsTheTargetsAndAddsNewKeywords) {
    const Photo target = add("t.jpg", [](Photo& photo) {
        photo.keywords = "sunset, Family";
        photo.flag = -1;
    });
    const Photo source = add("s.jpg", [](Photo& photo) {
        photo.keywords = "Beach, sunset";
        photo.rating = 5;
        photo.flag = 1;
        photo.colorLabel = "blue";
    });
    // The source comes first and the target second. Marks the target already has win: its flag
    // stays -1 against the source's 1, while the rating and color it lacks are filled in.
    catalog->db().write([&](Database& db) { Catalog::mergeMarks(db, source.id, target.id); });
    const Photo merged = *row(target.id);
    // New keywords go at the end in the source's order; "sunset" is in both and appears once.
    EXPECT_EQ(merged.keywords, "sunset, Family, Beach");
    EXPECT_EQ(merged.rating, 5);
    EXPECT_EQ(merged.flag, -1);
    EXPECT_EQ(merged.colorLabel, QString("blue"));
}

TEST_F(Relocation, MovingRowDataNeverMergesTwoEdits) {
    const Photo a = add("a.jpg");
    const Photo b = add("b.jpg");
    edit(a, 1);
    edit(b, 2);
    const QStringList before = dump();
    try {
        // Called directly, because relocate() keeps two edited rows apart and would not get here.
        // The exception leaves through write(), and the dump below shows that nothing stayed
        // behind.
        catalog->db().write([&](Database& db) { Catalog::moveRowData(db, a.id, b.id); });
        FAIL();
    } catch (const RelocateError& error) {
        EXPECT_EQ(error, RelocateError::wouldLoseEdit());
        EXPECT_STREQ(error.what(), "Two edits of one photo would have been merged into one. Nothing was changed.");
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(Relocation, RootsFollowAndKeepTheirEarlierTime) {
    add("Old/a.jpg");
    // Inserted directly to fix the times and to have "New/inner" beside "New", which addRoot()
    // would not keep.
    catalog->db().write([&](Database& db) {
        db.execute("INSERT INTO root (path, addedAt) VALUES (?, ?)", {at("Old"), utc(2024, 5, 1)});
        db.execute("INSERT INTO root (path, addedAt) VALUES (?, ?)", {at("New"), utc(2024, 3, 1)});
        db.execute("INSERT INTO root (path, addedAt) VALUES (?, ?)", {at("New/inner"), utc(2024, 1, 1)});
        db.execute("INSERT INTO root (path, addedAt) VALUES (?, ?)", {at("Elsewhere"), utc(2024, 2, 1)});
    });
    const RelocateResult result = catalog->relocate(at("Old"), at("New"));
    EXPECT_EQ(result.roots, 1);
    // "New/inner" disappears, as it lies within the root that "Old" has become.
    EXPECT_EQ(catalog->roots(), (QStringList{at("Elsewhere"), at("New")}));
    // The earlier of the times of "Old" (May) and "New" (March). The January time of the swallowed
    // inner folder is not taken.
    EXPECT_EQ(texts("SELECT addedAt FROM root WHERE path = '" + at("New") + "'"), QStringList{"2024-03-01 00:00:00.000"});
}

TEST_F(Relocation, MovingRowsWithoutARootAddsTheNewFolderUnlessCovered) {
    add("Old/a.jpg");
    catalog->relocate(at("Old"), at("New"));
    // The old folder was no root, so the moved photo would otherwise lie under none.
    EXPECT_EQ(catalog->roots(), QStringList{at("New")});

    add("Other/b.jpg");
    catalog->addRoot(at("Covered"));
    // The target lies inside a root already, so none is added for it.
    catalog->relocate(at("Other"), at("Covered/b"));
    EXPECT_EQ(catalog->roots(), (QStringList{at("Covered"), at("New")}));

    // Nothing moves: no root is made.
    catalog->relocate(at("Nothing"), at("There"));
    EXPECT_EQ(catalog->roots(), (QStringList{at("Covered"), at("New")}));
}

TEST_F(Relocation, RemovedFilesFollowUnlessAPhotoTookTheirPlace) {
    const Photo a = add("Old/Shoot/a.jpg");
    add("New/Shoot/taken.jpg");
    catalog->db().write([&](Database& db) {
        // In turn: one that follows the move, one whose new path holds a photo, one outside the
        // moved folder, and one at the path a.jpg is about to take.
        for (const char* file : {"Old/Shoot/x.jpg", "Old/Shoot/taken.jpg", "Old/Other/y.jpg", "New/Shoot/a.jpg"})
            db.execute("INSERT INTO removedFile (path, removedAt) VALUES (?, ?)", {at(file), utc(2024, 4, 4)});
    });
    catalog->relocate(at("Old/Shoot"), at("New/Shoot"));
    // The records for taken.jpg and a.jpg are dropped, since a path can't be both a photo in the
    // catalog and a removed file.
    EXPECT_EQ(texts("SELECT path FROM removedFile ORDER BY path"), (QStringList{at("New/Shoot/x.jpg"), at("Old/Other/y.jpg")}));
    EXPECT_EQ(texts("SELECT removedAt FROM removedFile WHERE path = '" + at("New/Shoot/x.jpg") + "'"),
              QStringList{"2024-04-04 00:00:00.000"});
    EXPECT_EQ(row(a.id)->path, at("New/Shoot/a.jpg"));
}

TEST_F(Relocation, ThePreviewCountsTheFilesTheNewFolderHolds) {
    // Same size: found. Stored size 0: any file is found. No file: not found. A different file of another
    // size: not found. Another size but the same shot (time and pixels from the file): found.
    add("Old/same.jpg");
    add("Old/unknown.jpg", [](Photo& photo) { photo.fileSize = 0; });
    add("Old/missing.jpg");
    add("Old/other.jpg");
    const QDateTime shot(QDate(2024, 7, 14), QTime(18, 5, 9), Qt::LocalTime);
    add("Old/shot.jpg", [&](Photo& photo) {
        // The EXIF time written below has whole seconds and no zone, so it is read as local time
        // and must match despite these 400 milliseconds.
        photo.captureDate = shot.addMSecs(400);
        photo.pixelWidth = 32;
        photo.pixelHeight = 16;
    });
    const Photo source = add("Old/copied.jpg");
    catalog->makeVirtualCopy(source, EditRecipe());
    ASSERT_TRUE(writeFile(at("New/same.jpg"), QByteArray(100, 'x')));
    ASSERT_TRUE(writeFile(at("New/unknown.jpg"), QByteArray(7, 'x')));
    ASSERT_TRUE(writeFile(at("New/other.jpg"), QByteArray(7, 'x')));
    fixtures::ExifFields exif;
    exif.dateTimeOriginal = "2024:07:14 18:05:09";
    ASSERT_TRUE(fixtures::writeJPEG(at("New/shot.jpg"), 32, 16, exif));
    ASSERT_TRUE(QDir().mkpath(at("New/copied.jpg"))); // a folder, not the photo

    const RelocationMatch match = catalog->relocationMatch(at("Old"), at("New"));
    // Found are same, unknown and shot. The total is the six photos with files of their own; the
    // virtual copy is left out.
    EXPECT_EQ(match, (RelocationMatch{.found = 3, .total = 6, .existing = 0, .conflicts = 0, .bothEdited = 0}));
}

TEST_F(Relocation, TheInstalledFollowerHearsOfEachMovedFileOnce) {
    const Photo moving = add("Old/a.jpg");
    const Photo copy = catalog->makeVirtualCopy(moving, EditRecipe());
    add("Old/gone.jpg"); // not in the new folder
    ASSERT_TRUE(writeFile(at("New/a.jpg"), QByteArray(100, 'a')));

    struct Heard {
        QString oldPath;
        qint64 size;
        QDateTime modified;
        QString newPath;
    };
    // Guards the list in case the follower is called from another thread.
    std::mutex lock;
    std::vector<Heard> heard;
    RelocationFollower::install([&](const QString& oldPath, qint64 size, const QDateTime& modified, const QString& newPath) {
        std::lock_guard locked(lock);
        heard.push_back({oldPath, size, modified, newPath});
    });
    const RelocateResult result = catalog->relocate(at("Old"), at("New"));
    // The follower is installed for the whole program and refers to locals of this test, so it has
    // to go before they do.
    RelocationFollower::install(nullptr);

    EXPECT_EQ(result.notFound, 1);
    // Three rows moved, but gone.jpg has no file in the new folder and is not reported.
    ASSERT_EQ(heard.size(), 1u); // the virtual copy's file is its master's
    EXPECT_EQ(heard[0].oldPath, moving.path);
    // The size and time are those stored in the row, which together with the old path describe the
    // file as it was known before the move.
    EXPECT_EQ(heard[0].size, moving.fileSize);
    // Compared in whole seconds, so a fraction lost on the way does not matter.
    EXPECT_EQ(heard[0].modified.toSecsSinceEpoch(), moving.modifiedAt.toSecsSinceEpoch());
    EXPECT_EQ(heard[0].newPath, at("New/a.jpg"));
    EXPECT_EQ(row(copy.id)->path, at("New/a.jpg") + "#copy-" + copy.id.left(8));

    // Without a follower the records move all the same.
    add("Old/b.jpg");
    ASSERT_TRUE(writeFile(at("Newer/b.jpg"), QByteArray(10, 'b')));
    catalog->relocate(at("Old"), at("Newer"));
    EXPECT_EQ(texts("SELECT path FROM photo WHERE fileName = 'b.jpg'"), QStringList({at("Newer/b.jpg")}));
}

TEST_F(Relocation, AFailurePartWayLeavesTheCatalogAsItWas) {
    for (int i = 0; i < 20; ++i) add(QStringLiteral("Old/%1.jpg").arg(i));
    // With the row at the same new path, this adds a merge to the plain moves. The root and the
    // removed file below give those steps something to undo as well.
    const Photo rated = add("Old/rated.jpg", [](Photo& photo) { photo.rating = 1; });
    add("New/rated.jpg");
    catalog->addRoot(at("Old"));
    catalog->db().write([&](Database& db) {
        db.execute("INSERT INTO removedFile (path, removedAt) VALUES (?, ?)", {at("Old/gone.jpg"), utc(2024, 1, 1)});
        // The last row to take its new path fails.
        db.execute(QStringLiteral("CREATE TRIGGER failing BEFORE UPDATE OF folder ON photo WHEN NEW.path = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                       .arg(at("New/19.jpg")));
    });
    const QStringList before = dump();
    // The trigger's abort comes out as a database error, not a RelocateError, because the move was
    // allowed and failed while writing.
    EXPECT_THROW(catalog->relocate(at("Old"), at("New")), DatabaseError);
    // The whole move is one transaction: rows already moved or merged, the root and the removed
    // file are back as they were.
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(row(rated.id)->path, at("Old/rated.jpg"));
}
