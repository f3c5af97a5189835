/*
 * Checks the catalog's database as a file: the tables a new one gets, how an older one is
 * upgraded, which files are refused, and what the tables and settings guarantee. Opening a Catalog
 * runs the outstanding migrations, so the upgrade and refusal tests prepare a file first, open it
 * and then look at the result. Blocks in braces end one connection before the same file is opened
 * again. Refused files are compared byte by byte with their state before.
 */
#include "CatalogTestSupport.h"
#include "catalog/CatalogError.h"
#include "support/AppPaths.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

QStringList columns(Catalog& catalog, const QString& table) {
    return catalog.db().read([&](Database& db) {
        QStringList names;
        db.forEachRow("SELECT name FROM pragma_table_info(?)", {table}, [&](const Row& row) { names << row.text(0); });
        return names;
    });
}

QStringList appTables(Catalog& catalog) {
    return catalog.db().read([](Database& db) {
        return db.fetchTexts("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                             "AND name <> 'appliedMigration' ORDER BY name");
    });
}

// A catalog as an older version left it, with the migrations up to `upTo` applied.
void makeOldCatalog(const QString& path, const QString& upTo) {
    // The migrator is run directly, because opening a Catalog would go on to the newest step.
    DatabaseQueue queue(path);
    Catalog::migrator().migrate(queue, upTo);
}

} // namespace

TEST(CatalogSchema, NewCatalogGetsEveryTableAndColumnInOrder) {
    Scratch scratch;
    Catalog catalog(scratch.catalogPath());
    EXPECT_EQ(Migrator::appliedMigrations(catalog.db()),
              (QStringList{"v1", "v2-keywords", "v3-analysis", "v4-library", "v5-places-history", "v6-removed"}));
    EXPECT_EQ(appTables(catalog),
              (QStringList{"collection", "collectionPhoto", "history", "photo", "recipe", "removedFile", "root"}));
    EXPECT_EQ(columns(catalog, "photo"),
              (QStringList{"id", "path", "folder", "fileName", "fileSize", "modifiedAt", "captureDate", "camera",
                           "lens", "pixelWidth", "pixelHeight", "isRaw", "rating", "flag", "colorLabel", "addedAt",
                           "keywords", "autoKeywords", "sharpness", "faces", "faceQuality", "eyesClosed",
                           "featurePrint", "analyzed", "latitude", "longitude", "gpsChecked"}));
    // Column order is part of the check: an INSERT without column names, as the scan tests use for
    // recipe, fills the columns by position.
    EXPECT_EQ(columns(catalog, "recipe"), (QStringList{"photoID", "json", "schemaVersion", "updatedAt"}));
    EXPECT_EQ(columns(catalog, "collectionPhoto"), (QStringList{"collectionID", "photoID", "addedAt"}));
    EXPECT_EQ(columns(catalog, "history"), (QStringList{"photoID", "json"}));
    EXPECT_EQ(columns(catalog, "removedFile"), (QStringList{"path", "removedAt"}));
}

TEST(CatalogSchema, ReopeningRunsNoMigrationAndKeepsData) {
    Scratch scratch;
    const Photo photo = makePhoto("/a/x.jpg");
    {
        Catalog catalog(scratch.catalogPath());
        insertPhotos(catalog, {photo});
    }
    Catalog catalog(scratch.catalogPath());
    EXPECT_EQ(Migrator::appliedMigrations(catalog.db()).size(), 6);
    EXPECT_EQ(catalog.loadPhotos().photos, QList<Photo>{photo});
}

TEST(CatalogSchema, PhotoRowRoundTripsEveryField) {
    Scratch scratch;
    Catalog catalog(scratch.catalogPath());
    Photo full = makePhoto("/a/x.cr3");
    // This is 16:05:09.007 UTC on 14 July 2023; a stored form that dropped the zeros of the
    // milliseconds would come back as a different time.
    full.captureDate = QDateTime::fromMSecsSinceEpoch(1689350709007, Qt::UTC);
    full.camera = "";
    full.lens = "RF 24-70mm";
    full.pixelWidth = 4000;
    full.pixelHeight = 6000;
    full.isRaw = true;
    full.rating = 5;
    full.flag = -1;
    full.colorLabel = "purple";
    full.keywords = "a, b";
    full.autoKeywords = "dog";
    full.sharpness = 0.125;
    full.faces = 3;
    full.faceQuality = 0.5;
    full.eyesClosed = true;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end and leave the array empty.
    full.featurePrint = QByteArray("\x00\x01\x02", 3);
    full.analyzed = true;
    full.latitude = -33.9;
    full.longitude = 151.2;
    full.gpsChecked = true;
    Photo bare = makePhoto("/a/y.jpg");
    bare.captureDate.reset();
    insertPhotos(catalog, {full, bare});
    const auto loaded = catalog.db().read([](Database& db) { return PhotoRows::fetch(db, "SELECT * FROM photo ORDER BY path"); });
    EXPECT_EQ(loaded, (QList<Photo>{full, bare}));
}

TEST(CatalogSchema, UpgradeFromAnalysisVersionMakesRootsOfOutermostFolders) {
    Scratch scratch;
    makeOldCatalog(scratch.catalogPath(), "v3-analysis");
    {
        DatabaseQueue queue(scratch.catalogPath());
        queue.write([](Database& db) {
            // The five rows give three roots: /p/a appears twice and counts once, /p/a/sub lies
            // inside it and is dropped, and /p is not invented as a common parent of /p/a and
            // /p/b.
            const char* folders[] = {"/p/b", "/p/a", "/p/a/sub", "/pa", "/p/a"};
            int i = 0;
            for (const char* folder : folders) {
                const QString name = QString("f%1.jpg").arg(i++);
                db.execute("INSERT INTO photo (id, path, folder, fileName, fileSize, modifiedAt, isRaw, addedAt) "
                           "VALUES (?, ?, ?, ?, 1, ?, 0, ?)",
                           {newUuid(), QString(folder) + "/" + name, QString(folder), name, utc(2020, 1, 1), utc(2020, 1, 1)});
            }
        });
        EXPECT_FALSE(queue.read([](Database& db) { return db.tableExists("root"); }));
    }
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    Catalog catalog(scratch.catalogPath());
    EXPECT_EQ(Migrator::appliedMigrations(catalog.db()),
              (QStringList{"v1", "v2-keywords", "v3-analysis", "v4-library", "v5-places-history", "v6-removed"}));
    EXPECT_EQ(catalog.roots(), (QStringList{"/p/a", "/p/b", "/pa"}));
    catalog.db().read([&](Database& db) {
        db.forEachRow("SELECT addedAt FROM root", {}, [&](const Row& row) { EXPECT_GE(row.date(0), before); });
    });
    // Old rows take the defaults of the later columns.
    const QList<Photo> photos = catalog.loadPhotos().photos;
    ASSERT_EQ(photos.size(), 5);
    EXPECT_EQ(photos[0].keywords, "");
    EXPECT_FALSE(photos[0].gpsChecked);
    EXPECT_FALSE(photos[0].latitude);
}

TEST(CatalogSchema, UpgradeFailingHalfWayKeepsEarlierMigrations) {
    Scratch scratch;
    makeOldCatalog(scratch.catalogPath(), "v3-analysis");
    {
        // A table in the way of "v4-library".
        DatabaseQueue queue(scratch.catalogPath());
        queue.write([](Database& db) { db.execute("CREATE TABLE collection (x TEXT)"); });
    }
    EXPECT_THROW(Catalog catalog(scratch.catalogPath()), DatabaseError);
    // A bare queue is used here, since a Catalog would try the failing step again. That step must
    // leave neither its name in the record nor a root table.
    DatabaseQueue queue(scratch.catalogPath());
    EXPECT_EQ(Migrator::appliedMigrations(queue), (QStringList{"v1", "v2-keywords", "v3-analysis"}));
    EXPECT_FALSE(queue.read([](Database& db) { return db.tableExists("root"); }));
}

TEST(CatalogSchema, NewerCatalogIsRefusedAndLeftUntouched) {
    Scratch scratch;
    {
        Catalog catalog(scratch.catalogPath());
        catalog.db().write([](Database& db) { db.execute("INSERT INTO appliedMigration (name) VALUES ('v7-future')"); });
    }
    // Outside write-ahead mode the whole database lies in one file, so its bytes can be compared,
    // and a -wal file found later could only come from the refused opening. Switching to
    // write-ahead mode also rewrites the file's header, so the refusal has to come before that.
    ASSERT_TRUE(leaveWriteAheadLog(scratch.catalogPath()));
    const QByteArray bytes = readFile(scratch.catalogPath());
    try {
        Catalog catalog(scratch.catalogPath());
        FAIL() << "opened a catalog of a newer version";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.message(), "It was made by a newer version of Lumivale.");
    }
    EXPECT_EQ(readFile(scratch.catalogPath()), bytes);
    EXPECT_FALSE(QFile::exists(scratch.catalogPath() + "-wal"));
}

TEST(CatalogSchema, DamagedOrForeignFilesAreRefusedAndLeftUntouched) {
    Scratch scratch;
    const QString notADatabase = scratch.path("notes.sqlite");
    // 50 copies of 39 bytes make 1950, more than SQLite's 100-byte header, so there is a header to
    // reject; an empty file would pass as a new database.
    ASSERT_TRUE(writeFile(notADatabase, QByteArray("Shopping list: milk, eggs, a new lens. ").repeated(50)));
    EXPECT_THROW(Catalog catalog(notADatabase), DatabaseError);
    EXPECT_EQ(readFile(notADatabase), QByteArray("Shopping list: milk, eggs, a new lens. ").repeated(50));

    {
        Catalog catalog(scratch.catalogPath());
        QList<Photo> photos;
        for (int i = 0; i < 300; ++i) photos << makePhoto(QString("/a/%1/photo-with-a-long-name-%1.jpg").arg(i));
        insertPhotos(catalog, photos);
    }
    ASSERT_TRUE(leaveWriteAheadLog(scratch.catalogPath()));
    QByteArray bytes = readFile(scratch.catalogPath());
    ASSERT_GT(bytes.size(), 4096 * 8);
    // Overwrites bytes 12288 to 20479, which are pages 4 and 5 at 4096 bytes a page. The header on
    // page 1 stays intact, so the file still looks like a database and the damage shows only when
    // its pages are checked. The size check above makes sure that these bytes exist.
    for (int i = 4096 * 3; i < 4096 * 5; ++i) bytes[i] = char(0x5A ^ i);
    ASSERT_TRUE(writeFile(scratch.catalogPath(), bytes));
    EXPECT_THROW(Catalog catalog(scratch.catalogPath()), DatabaseError);
    EXPECT_EQ(readFile(scratch.catalogPath()), bytes);
}

TEST(CatalogSchema, DeletingAPhotoDeletesEverythingHangingOnIt) {
    Scratch scratch;
    Catalog catalog(scratch.catalogPath());
    const Photo photo = makePhoto("/a/x.jpg");
    const Photo other = makePhoto("/a/y.jpg");
    insertPhotos(catalog, {photo, other});
    EditRecipe recipe;
    recipe.tone.exposure = 1;
    catalog.saveRecipe(recipe, photo.id);
    catalog.saveHistory({recipe, recipe}, photo.id, 40);
    const QString first = catalog.createCollection("One");
    const QString second = catalog.createCollection("Two");
    catalog.addToCollection({photo.id, other.id}, first);
    catalog.addToCollection({photo.id}, second);
    // Deletes by plain SQL, so the dependent rows must go by the database's own rules, not by
    // catalog code. Of the three collection rows only the one for the other photo remains.
    catalog.db().write([&](Database& db) { db.execute("DELETE FROM photo WHERE id = ?", {photo.id}); });
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 0);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM history"), 0);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM collectionPhoto"), 1);
}

TEST(CatalogSchema, DefaultLocationIsTheAppFolder) {
    const QString path = Catalog::defaultURL();
    EXPECT_TRUE(path.endsWith("/" + AppPaths::folderName() + "/catalog.sqlite"));
    EXPECT_TRUE(QFileInfo(QFileInfo(path).path()).isDir());
    // Asking for the path must not create a database there. The check also needs an environment in
    // which no earlier run has left a catalog.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CatalogSchema, CommittedEditsAreSyncedToDisk) {
    Scratch scratch;
    Catalog catalog(scratch.catalogPath());
    const auto pragma = [&](const char* name) {
        return catalog.db().write(
            [&](Database& db) { return db.fetchOneText(QStringLiteral("PRAGMA %1").arg(name)); });
    };
    EXPECT_EQ(pragma("journal_mode"), "wal");
    EXPECT_EQ(pragma("synchronous"), "2"); // FULL, as durable as SQLite's own default
}
