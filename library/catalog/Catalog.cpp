/*
 * Opens the library database and defines its schema as a list of named migrations, with two small
 * helpers for code that already holds a database connection. The constructor opens the file,
 * checks it, and only then switches the journal mode and applies the migrations. Later migrations
 * alter or read tables that earlier ones made, so their order matters and new steps belong at the
 * end.
 */
#include "catalog/Catalog.h"

#include "catalog/CatalogError.h"
#include "catalog/FolderPaths.h"
#include "catalog/PhotoRows.h"
#include "support/AppPaths.h"

#include <QDir>

namespace lumivale {

QString Catalog::defaultURL() {
    const QString folder = AppPaths::appFolder();
    // SQLite creates a missing database file but not a missing folder, so the folder has to exist
    // before the path is opened.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/catalog.sqlite");
}

Catalog::Catalog(const QString& path) : db_(path) {
    // Checks that only read come first: a damaged file or one from a newer version is left as it was.
    db_.checkIntegrity();
    const Migrator migrations = migrator();
    if (!migrations.unknownMigrations(db_).isEmpty())
        throw CatalogError(QStringLiteral("It was made by a newer version of Lumivale."));
    // The write-ahead journal mode is stored in the database file, so even this call writes to it
    // and has to stay below the checks.
    db_.useWriteAheadLog();
    migrations.migrate(db_);
}

Migrator Catalog::migrator() {
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), [](Database& db) {
        // SQLite lets a TEXT primary key hold NULL unless NOT NULL is spelled out, hence both on
        // id. UNIQUE on path means that a virtual copy's row needs a path of its own.
        db.execute(QStringLiteral("CREATE TABLE photo ("
                                  "id TEXT NOT NULL PRIMARY KEY, "
                                  "path TEXT NOT NULL UNIQUE, "
                                  "folder TEXT NOT NULL, "
                                  "fileName TEXT NOT NULL, "
                                  "fileSize INTEGER NOT NULL, "
                                  "modifiedAt DATETIME NOT NULL, "
                                  "captureDate DATETIME, "
                                  "camera TEXT, "
                                  "lens TEXT, "
                                  "pixelWidth INTEGER NOT NULL DEFAULT 0, "
                                  "pixelHeight INTEGER NOT NULL DEFAULT 0, "
                                  "isRaw BOOLEAN NOT NULL, "
                                  "rating INTEGER NOT NULL DEFAULT 0, "
                                  "flag INTEGER NOT NULL DEFAULT 0, "
                                  "colorLabel TEXT, "
                                  "addedAt DATETIME NOT NULL)"));
        db.execute(QStringLiteral("CREATE INDEX photo_on_folder ON photo(folder)"));
        // With photoID as the primary key a photo has at most one recipe. SQLite carries out the
        // cascade only while foreign keys are enabled on the connection.
        db.execute(QStringLiteral("CREATE TABLE recipe ("
                                  "photoID TEXT NOT NULL PRIMARY KEY REFERENCES photo(id) ON DELETE CASCADE, "
                                  "json TEXT NOT NULL, "
                                  "schemaVersion INTEGER NOT NULL, "
                                  "updatedAt DATETIME NOT NULL)"));
    });
    migrator.registerMigration(QStringLiteral("v2-keywords"), [](Database& db) {
        // SQLite refuses to add a NOT NULL column without a non-null default, which the existing
        // rows then take.
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN keywords TEXT NOT NULL DEFAULT ''"));
    });
    migrator.registerMigration(QStringLiteral("v3-analysis"), [](Database& db) {
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN autoKeywords TEXT NOT NULL DEFAULT ''"));
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN sharpness DOUBLE NOT NULL DEFAULT 0"));
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN faces INTEGER NOT NULL DEFAULT 0"));
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN faceQuality DOUBLE"));
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN eyesClosed BOOLEAN NOT NULL DEFAULT 0"));
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN featurePrint BLOB"));
        // Existing rows get 0 here, which tells their default sharpness and face count from
        // measured zeros.
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN analyzed BOOLEAN NOT NULL DEFAULT 0"));
    });
    migrator.registerMigration(QStringLiteral("v4-library"), [](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE root (path TEXT NOT NULL PRIMARY KEY, addedAt DATETIME NOT NULL)"));
        db.execute(QStringLiteral("CREATE TABLE collection ("
                                  "id TEXT NOT NULL PRIMARY KEY, "
                                  "name TEXT NOT NULL, "
                                  "createdAt DATETIME NOT NULL)"));
        db.execute(QStringLiteral("CREATE TABLE collectionPhoto ("
                                  "collectionID TEXT NOT NULL REFERENCES collection(id) ON DELETE CASCADE, "
                                  "photoID TEXT NOT NULL REFERENCES photo(id) ON DELETE CASCADE, "
                                  "addedAt DATETIME NOT NULL, "
                                  "PRIMARY KEY (collectionID, photoID))"));
        // The library already held photos: their outermost folders become the roots.
        const QStringList folders = db.fetchTexts(QStringLiteral("SELECT DISTINCT folder FROM photo ORDER BY folder"));
        // With photos in /a and /a/b only /a becomes a root. A new catalog has no photo rows at
        // this point and so gets no roots.
        for (const QString& folder : topFolders(folders))
            db.execute(QStringLiteral("INSERT OR IGNORE INTO root (path, addedAt) VALUES (?, ?)"),
                       {folder, QDateTime::currentDateTimeUtc()});
    });
    migrator.registerMigration(QStringLiteral("v5-places-history"), [](Database& db) {
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN latitude DOUBLE"));
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN longitude DOUBLE"));
        // Tells a photo whose position has not been looked for from one that was checked and has
        // none, as both hold NULL coordinates.
        db.execute(QStringLiteral("ALTER TABLE photo ADD COLUMN gpsChecked BOOLEAN NOT NULL DEFAULT 0"));
        db.execute(QStringLiteral("CREATE TABLE history ("
                                  "photoID TEXT NOT NULL PRIMARY KEY REFERENCES photo(id) ON DELETE CASCADE, "
                                  "json TEXT NOT NULL)"));
    });
    migrator.registerMigration(QStringLiteral("v6-removed"), [](Database& db) {
        // There is no reference to photo, so a record outlasts the deletion of the photo's row.
        db.execute(QStringLiteral("CREATE TABLE removedFile (path TEXT NOT NULL PRIMARY KEY, removedAt DATETIME NOT NULL)"));
    });
    return migrator;
}

QStringList Catalog::foldersUnder(Database& db, const QString& path) {
    QStringList result;
    // Filtering here instead of with LIKE keeps % and _ in folder names from acting as wildcards.
    for (const QString& folder : db.fetchTexts(QStringLiteral("SELECT DISTINCT folder FROM photo")))
        if (isSameOrInside(folder, path)) result.append(folder);
    return result;
}

void Catalog::insertPhoto(Database& db, const Photo& photo) { PhotoRows::insert(db, photo); }

} // namespace lumivale
