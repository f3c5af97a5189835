/*
 * Checks what a Catalog stores and gives back: edit recipes, edit history, photo rows,
 * collections, virtual copies and the list of removed files. The fixture gives a test its own
 * catalog file in a scratch folder; the test inserts photo rows, calls the catalog's methods, then
 * looks at the result through the loaders or with plain SQL. Photo rows go in before recipes,
 * because a recipe must refer to a photo in the catalog. Some tests write straight through
 * db().write to put odd text or a trigger in place that the catalog's methods then have to cope
 * with.
 */
#include "CatalogTestSupport.h"
#include "recipe/RecipeJSONError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Member order matters: catalog opens a file inside scratch, so scratch must be built first.
// Destruction runs the other way round, which closes the catalog before its folder is removed.
struct StorageTest : ::testing::Test {
    Scratch scratch;
    Catalog catalog{scratch.catalogPath()};

    static EditRecipe withExposure(double exposure) {
        EditRecipe recipe;
        recipe.tone.exposure = exposure;
        return recipe;
    }
    // Fetches a single text as it stands in the database, without going through the recipe
    // decoder. The id is bound to the one placeholder in sql. Tests that dereference the result
    // directly rely on the row being there.
    std::optional<QString> storedText(const QString& sql, const QString& id) {
        return catalog.db().read([&](Database& db) { return db.fetchOneText(sql, {id}); });
    }
};

} // namespace

TEST_F(StorageTest, SavingADefaultRecipeDeletesTheRow) {
    const Photo photo = makePhoto("/a/x.jpg");
    insertPhotos(catalog, {photo});
    // With no row yet, saving a default recipe must not create one.
    catalog.saveRecipe(EditRecipe(), photo.id);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 0);
    catalog.saveRecipe(withExposure(1), photo.id);
    EXPECT_EQ(catalog.loadRecipe(photo.id), withExposure(1));
    // Going back to the default removes the existing row, so loading then gives no value rather
    // than a default recipe.
    catalog.saveRecipe(EditRecipe(), photo.id);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 0);
    EXPECT_FALSE(catalog.loadRecipe(photo.id));
}

TEST_F(StorageTest, SavingTwiceKeepsOneRowWithTheLaterTime) {
    const Photo photo = makePhoto("/a/x.jpg");
    insertPhotos(catalog, {photo});
    catalog.saveRecipe(withExposure(1), photo.id);
    const auto firstTime = storedText("SELECT updatedAt FROM recipe WHERE photoID = ?", photo.id);
    // The pause keeps the two timestamps apart. Without it both saves could get the same text and
    // the strict comparison below would fail. That comparison is between strings, so a later time
    // must also sort later as text.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    catalog.saveRecipe(withExposure(2), photo.id);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 1);
    EXPECT_GT(*storedText("SELECT updatedAt FROM recipe WHERE photoID = ?", photo.id), *firstTime);
    EXPECT_EQ(catalog.loadRecipe(photo.id), withExposure(2));
    // The column holds exactly the text that jsonData() produces, so a change in how recipes are
    // written shows up here.
    EXPECT_EQ(*storedText("SELECT json FROM recipe WHERE photoID = ?", photo.id),
              QString::fromUtf8(withExposure(2).jsonData()));
}

TEST_F(StorageTest, UnwritableRecipeChangesNothing) {
    const Photo photo = makePhoto("/a/x.jpg");
    insertPhotos(catalog, {photo});
    catalog.saveRecipe(withExposure(1), photo.id);
    // JSON has no form for NaN or infinity, so writing such a recipe throws. The recipe with
    // exposure 1 saved before must still be there afterwards.
    EXPECT_THROW(catalog.saveRecipe(withExposure(std::nan("")), photo.id), RecipeJSONError);
    EXPECT_THROW(catalog.saveHistory({withExposure(INFINITY)}, photo.id, 40), RecipeJSONError);
    EXPECT_EQ(catalog.loadRecipe(photo.id), withExposure(1));
    // A recipe for a photo that is not in the catalog breaks a reference and is refused.
    EXPECT_THROW(catalog.saveRecipe(withExposure(1), "NO-SUCH-PHOTO"), DatabaseError);
}

TEST_F(StorageTest, LoadRecipeReportsUnreadableTextAndRaisesOldVersions) {
    const Photo a = makePhoto("/a/x.jpg"), b = makePhoto("/a/y.jpg");
    insertPhotos(catalog, {a, b});
    // Written by hand to get two rows to read: a holds an object with the old version 0, b holds
    // an array where a recipe must be an object.
    catalog.db().write([&](Database& db) {
        db.execute("INSERT INTO recipe VALUES (?, ?, 0, ?)", {a.id, R"({"schemaVersion": 0})", utc(2024, 1, 1)});
        db.execute("INSERT INTO recipe VALUES (?, ?, 1, ?)", {b.id, "[]", utc(2024, 1, 1)});
    });
    EXPECT_EQ(catalog.loadRecipe(a.id)->schemaVersion, 1);
    EXPECT_THROW(catalog.loadRecipe(b.id), RecipeJSONError);
    // Loading the library is more lenient than loadRecipe: b's bad text does not make it throw.
    // Both photos come back, and b is just missing from the recipes.
    const PhotosAndRecipes loaded = catalog.loadPhotos();
    EXPECT_EQ(loaded.photos.size(), 2);
    EXPECT_EQ(loaded.recipes.size(), 1);
    EXPECT_EQ(loaded.recipes[a.id].schemaVersion, 1);
}

TEST_F(StorageTest, HistoryKeepsTheLastEntriesWithoutSnapshots) {
    const Photo photo = makePhoto("/a/x.jpg");
    insertPhotos(catalog, {photo});
    std::vector<EditRecipe> recipes;
    // Entries are told apart by exposure and by an unknown key, both derived from i. The snapshot
    // is there to show that saving history strips it, while the unknown key has to survive.
    for (int i = 0; i < 45; ++i) {
        EditRecipe recipe = withExposure(i / 10.0);
        recipe.schemaVersion = 0;
        recipe.snapshots.push_back(Snapshot{});
        recipe.unknown.emplace("futureKey", JSONValue(QString("kept %1").arg(i)));
        recipes.push_back(recipe);
    }
    catalog.saveHistory(recipes, photo.id, 40);
    const std::vector<EditRecipe> history = catalog.loadHistory(photo.id);
    ASSERT_EQ(history.size(), 40u);
    // Of 45 entries the limit of 40 drops the five oldest, so position i holds what was entry i +
    // 5: the first has exposure 0.5 and "kept 5", the last has 4.4 and "kept 44".
    for (size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].tone.exposure, (i + 5) / 10.0);
        EXPECT_TRUE(history[i].snapshots.empty());
        EXPECT_EQ(history[i].unknown.at("futureKey").toString(), QString("kept %1").arg(i + 5));
        EXPECT_EQ(history[i].schemaVersion, 0); // history entries are taken as stored
    }
    // History is one JSON array per photo, written without line breaks.
    const QString json = *storedText("SELECT json FROM history WHERE photoID = ?", photo.id);
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_TRUE(QJsonDocument::fromJson(json.toUtf8()).isArray());

    // A limit of 0 leaves no row behind, not a row with an empty array.
    catalog.saveHistory(recipes, photo.id, 0);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM history"), 0);
    catalog.saveHistory(recipes, photo.id, 3);
    EXPECT_EQ(catalog.loadHistory(photo.id).size(), 3u);
    // An empty list replaces the three entries saved just before, so old history does not linger.
    catalog.saveHistory({}, photo.id, 40);
    EXPECT_TRUE(catalog.loadHistory(photo.id).empty());
}

TEST_F(StorageTest, UnreadableHistoryIsEmpty) {
    const Photo photo = makePhoto("/a/x.jpg");
    insertPhotos(catalog, {photo});
    // In turn: an object instead of an array, text that is not JSON, an array of numbers, and a
    // good entry followed by a bad one. The last shows that a single bad entry discards the whole
    // history. Unlike loadRecipe, loadHistory does not throw for these.
    for (const char* json : {"{\"tone\": {}}", "not json", "[1, 2]", "[{}, 3]"}) {
        catalog.db().write([&](Database& db) {
            db.execute("INSERT OR REPLACE INTO history (photoID, json) VALUES (?, ?)", {photo.id, json});
        });
        EXPECT_TRUE(catalog.loadHistory(photo.id).empty()) << json;
    }
    EXPECT_TRUE(catalog.loadHistory("NOBODY").empty());
}

TEST_F(StorageTest, LoadPhotosChoosesCollectionThenFolderThenAll) {
    // The dates run against the path order, so the expected lists, oldest first, cannot come from
    // sorting by path.
    const Photo inA = makePhoto("/a/1.jpg", utc(2020, 1, 3));
    const Photo inAB = makePhoto("/a/b/2.jpg", utc(2020, 1, 2));
    const Photo inAb = makePhoto("/ab/3.jpg", utc(2020, 1, 1));
    insertPhotos(catalog, {inA, inAB, inAb});
    const QString collection = catalog.createCollection("Best");
    catalog.addToCollection({inAb.id}, collection);

    // A folder takes in its subfolders, but "/ab" merely starts with the same letters and stays
    // out.
    EXPECT_EQ(paths(catalog.loadPhotos("/a").photos), (QStringList{"/a/b/2.jpg", "/a/1.jpg"}));
    // When both are given the collection wins: the one photo returned is not even inside "/a".
    EXPECT_EQ(paths(catalog.loadPhotos("/a", collection).photos), QStringList{"/ab/3.jpg"});
    EXPECT_EQ(paths(catalog.loadPhotos().photos), (QStringList{"/ab/3.jpg", "/a/b/2.jpg", "/a/1.jpg"}));
    EXPECT_TRUE(catalog.loadPhotos("/nowhere").photos.isEmpty());
}

TEST_F(StorageTest, LoadPhotosOrdersByDateThenFileName) {
    Photo late = makePhoto("/a/a.jpg", utc(2020, 1, 2));
    Photo sameB = makePhoto("/a/b.jpg", utc(2020, 1, 1));
    Photo sameA = makePhoto("/z/a.jpg", utc(2020, 1, 1));
    // Without a capture date the modification date takes its place. Noon on 1 January puts this
    // photo after the four taken at midnight and before the one of 2 January.
    Photo undated = makePhoto("/a/c.jpg");
    undated.captureDate.reset();
    undated.modifiedAt = utc(2020, 1, 1, 12);
    Photo accented = makePhoto(QString::fromUtf8("/a/e\u0301.jpg"), utc(2020, 1, 1));
    accented.fileName = QString::fromUtf8("e\u0301.jpg"); // decomposed: sorts as é after "z"
    Photo zed = makePhoto("/a/z.jpg", utc(2020, 1, 1));
    insertPhotos(catalog, {late, sameB, sameA, undated, accented, zed});
    EXPECT_EQ(paths(catalog.loadPhotos().photos),
              (QStringList{"/z/a.jpg", "/a/b.jpg", "/a/z.jpg", QString::fromUtf8("/a/e\u0301.jpg"), "/a/c.jpg",
                           "/a/a.jpg"}));
}

TEST_F(StorageTest, ALargeLibraryLoadsEveryFieldOfEveryRowWithItsRecipe) {
    // Several thousand rows, so that they are read in many runs; texts repeat between rows, change, or are
    // missing, as in a real library.
    QList<Photo> photos;
    QHash<QString, EditRecipe> recipes;
    for (int i = 0; i < 5000; ++i) {
        Photo p = makePhoto(QStringLiteral("/lib/%1/IMG_%2.jpg").arg(i / 700).arg(i, 5, 10, QChar('0')),
                            utc(2021, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 59));
        // The optional fields are set at different strides, so that set and missing values meet in
        // many combinations. The camera text, for instance, is missing in every third row and
        // changes after each thousand.
        if (i % 3) p.camera = QStringLiteral("Camera %1").arg(i / 1000);
        if (i % 5 == 0) p.lens = QString::fromUtf8("Lens \u00e9 %1").arg(i % 2);
        if (i % 7 == 0) p.colorLabel = QStringLiteral("red");
        if (i % 11 == 0) p.captureDate.reset();
        p.keywords = i % 4 ? QString() : QStringLiteral("k%1").arg(i % 8);
        p.rating = i % 6;
        p.fileSize = 1000 + i;
        if (i % 13 == 0) p.featurePrint = QByteArray(16, char(i));
        if (i % 17 == 0) p.latitude = 47.0 + i * 1e-3;
        photos.append(p);
        if (i % 9 == 0) recipes.insert(p.id, withExposure(1 + i * 0.001));
    }
    insertPhotos(catalog, photos);
    for (auto it = recipes.cbegin(); it != recipes.cend(); ++it) catalog.saveRecipe(it.value(), it.key());
    const QString collection = catalog.createCollection("Some");
    // Of these three, only photo 9 has a recipe, since 10 and 4999 are not multiples of 9. Loading
    // the collection must therefore give three photos and one recipe.
    catalog.addToCollection({photos[9].id, photos[10].id, photos[4999].id}, collection);

    // Compares by id, so order is not checked here. An unknown id yields a default Photo from byId
    // and fails the comparison. Recipes are counted for the loaded photos alone, so a load that
    // brings recipes of photos outside the chosen folder or collection fails the last check.
    const auto check = [&](const PhotosAndRecipes& loaded, qsizetype expectedPhotos) {
        ASSERT_EQ(loaded.photos.size(), expectedPhotos);
        qsizetype withRecipes = 0;
        QHash<QString, Photo> byId;
        for (const Photo& p : photos) byId.insert(p.id, p);
        for (const Photo& p : loaded.photos) {
            EXPECT_EQ(p, byId.value(p.id)) << p.path.toStdString();
            if (recipes.contains(p.id)) {
                ++withRecipes;
                EXPECT_EQ(loaded.recipes.value(p.id), recipes.value(p.id)) << p.path.toStdString();
            }
        }
        EXPECT_EQ(loaded.recipes.size(), withRecipes);
    };
    const PhotosAndRecipes all = catalog.loadPhotos();
    check(all, photos.size());
    for (qsizetype i = 1; i < all.photos.size(); ++i)
        ASSERT_LE(all.photos[i - 1].date(), all.photos[i].date());
    // Folder 3 holds the photos with i / 700 == 3, which is i from 2100 to 2799.
    check(catalog.loadPhotos(QStringLiteral("/lib/3")), 700);
    check(catalog.loadPhotos(std::nullopt, collection), 3);
}

TEST_F(StorageTest, RowFieldUpdatesAreAllOrNothing) {
    Photo a = makePhoto("/a/1.jpg"), b = makePhoto("/a/2.jpg"), c = makePhoto("/a/3.jpg");
    insertPhotos(catalog, {a, b, c});
    a.rating = 5;
    a.flag = 1;
    a.colorLabel = "blue";
    b.rating = 2;
    c.rating = 4;
    c.colorLabel = "red";
    catalog.saveMarks({a, b, c});
    QList<Photo> loaded = catalog.loadPhotos().photos;
    EXPECT_EQ(loaded, (QList<Photo>{a, b, c}));

    // The third update breaks a constraint: the first two are rolled back with it.
    catalog.db().write([](Database& db) {
        // ABORT undoes just the statement that raised it. The updates of the earlier photos go
        // away only if saveMarks runs them all in one transaction.
        db.execute("CREATE TRIGGER noFour BEFORE UPDATE OF rating ON photo WHEN NEW.rating = 4 "
                   "BEGIN SELECT RAISE(ABORT, 'no fours'); END");
    });
    Photo a2 = a, b2 = b, c2 = c;
    a2.rating = 1;
    b2.rating = 1;
    // The trigger fires because the rating is written, even though c already has a rating of 4.
    // The cleared label must be lost too, so c keeps "red".
    c2.rating = 4;
    c2.colorLabel.reset();
    EXPECT_THROW(catalog.saveMarks({a2, b2, c2}), DatabaseError);
    EXPECT_EQ(catalog.loadPhotos().photos, (QList<Photo>{a, b, c}));

    a.keywords = "x, y";
    a.latitude = 48.8566;
    a.longitude = 2.3522;
    a.gpsChecked = true;
    a.autoKeywords = "dog";
    a.faceQuality = 0.3;
    a.featurePrint = QByteArray("fp");
    a.analyzed = true;
    // The changes in a are spread over three saves, and the row equals a at the end only if
    // together they write every changed field without undoing one another.
    catalog.setKeywords({a});
    catalog.setLocation({a});
    catalog.saveAnalysis({a});
    Photo ghost = makePhoto("/a/ghost.jpg");
    catalog.saveMarks({ghost}); // no row: nothing happens
    EXPECT_EQ(catalog.loadPhotos().photos.first(), a);
}

TEST_F(StorageTest, VirtualCopiesGetTheirOwnIdPathAndRecipe) {
    Photo source = makePhoto("/p/x.cr3");
    source.rating = 3;
    insertPhotos(catalog, {source});
    const Photo copy = catalog.makeVirtualCopy(source, withExposure(1));
    EXPECT_NE(copy.id, source.id);
    // A copy's path is the file's path, "#copy-" and the first eight characters of the copy's own
    // id.
    EXPECT_EQ(copy.path, "/p/x.cr3#copy-" + copy.id.left(8));
    EXPECT_EQ(copy.rating, 3);
    EXPECT_EQ(copy.folder, source.folder);
    EXPECT_EQ(catalog.loadRecipe(copy.id), withExposure(1));

    // A copy of a copy is another copy of the file.
    const Photo again = catalog.makeVirtualCopy(copy, EditRecipe());
    // The suffix is built on the file's path, not on the first copy's, so suffixes do not pile up.
    // The default recipe leaves no recipe row for this copy.
    EXPECT_EQ(again.path, "/p/x.cr3#copy-" + again.id.left(8));
    EXPECT_FALSE(catalog.loadRecipe(again.id));

    catalog.deleteVirtualCopy(source); // not a copy: nothing happens
    EXPECT_EQ(catalog.loadPhotos().photos.size(), 3);
    // The copy's recipe, the only one stored, goes with it. The file itself is still there, so
    // nothing is added to the removed files.
    catalog.deleteVirtualCopy(copy);
    EXPECT_EQ(catalog.loadPhotos().photos.size(), 2);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 0);
    EXPECT_EQ(catalog.removedCount(), 0);
}

TEST_F(StorageTest, ForgetDeletesTheFileWithItsCopiesAndRecordsIt) {
    const Photo x = makePhoto("/p/x.jpg");
    // Decoys for the search for copies: this path begins with the path of x but lacks "#copy-",
    // and oddName below has "#copy-" in the middle of its path. Neither may be deleted along with
    // x.
    const Photo xmp = makePhoto("/p/x.jpg.xmp");
    const Photo y = makePhoto("/p/y.jpg");
    insertPhotos(catalog, {x, xmp, y});
    const Photo xCopy = catalog.makeVirtualCopy(x, withExposure(1));
    const Photo yCopy = catalog.makeVirtualCopy(y, withExposure(1));
    Photo oddName = makePhoto("/p/z.jpg#copy-notmine");
    oddName.path = "/p/elsewhere#copy-/x.jpg";
    insertPhotos(catalog, {oddName});

    const QSet<QString> deleted = catalog.forget({x});
    EXPECT_EQ(deleted, (QSet<QString>{x.id, xCopy.id}));
    // Six rows were inserted, and x and its copy are gone.
    EXPECT_EQ(paths(catalog.loadPhotos().photos).size(), 4);
    EXPECT_EQ(catalog.removedCount(), 1);
    // The file's path is recorded once; its copy gets no entry.
    EXPECT_EQ(catalog.db().read([](Database& db) { return db.fetchTexts("SELECT path FROM removedFile"); }),
              QStringList{"/p/x.jpg"});

    // Forgetting a copy leaves its file y alone and records nothing, so the count stays at 1.
    EXPECT_EQ(catalog.forget({yCopy}), QSet<QString>{yCopy.id});
    EXPECT_EQ(catalog.removedCount(), 1);
}

TEST_F(StorageTest, ClearingRemovedFilesByFolder) {
    const Photo a = makePhoto("/a/x.jpg"), ab = makePhoto("/a/b/y.jpg"), other = makePhoto("/ab/z.jpg");
    insertPhotos(catalog, {a, ab, other});
    catalog.forget({a, ab, other});
    EXPECT_EQ(catalog.removedCount(), 3);
    // Clears the entries in "/a" and its subfolder "/a/b", while "/ab/z.jpg" stays.
    catalog.clearRemovedFiles("/a");
    EXPECT_EQ(catalog.db().read([](Database& db) { return db.fetchTexts("SELECT path FROM removedFile"); }),
              QStringList{"/ab/z.jpg"});
    // The "." component shows that the path is standardized before it is matched with the stored
    // one.
    catalog.clearRemovedFile("/ab/./z.jpg");
    EXPECT_EQ(catalog.removedCount(), 0);
    catalog.forget({makePhoto("/q/1.jpg"), makePhoto("/r/2.jpg")});
    catalog.clearRemovedFiles();
    EXPECT_EQ(catalog.removedCount(), 0);
}
