/*
 * Keeps the catalog's records of root folders, photo folders and collections, and answers queries
 * about them. Each operation hands a lambda to db_.read or db_.write and runs its SQL there, with
 * no state held here between calls. Folder operations compare paths, so addRoot and photoFilesIn
 * first bring the caller's path into standard form. Nothing here touches the image files; removals
 * delete rows.
 */
#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "support/Uuid.h"

#include <QFileInfo>

namespace lumivale {

// Keeps the roots from nesting. With /a/b and /a/c stored, adding /a/b/x changes nothing, while
// adding /a deletes both and stores /a alone. Adding a stored root again also returns early, so
// its addedAt stays.
void Catalog::addRoot(const QString& folder) {
    const QString path = standardizedPath(folder);
    db_.write([&](Database& db) {
        const QStringList roots = db.fetchTexts(QStringLiteral("SELECT path FROM root"));
        for (const QString& root : roots)
            if (isSameOrInside(path, root)) return; // already covered
        for (const QString& root : roots)
            if (isSameOrInside(root, path)) db.execute(QStringLiteral("DELETE FROM root WHERE path = ?"), {root});
        db.execute(QStringLiteral("INSERT INTO root (path, addedAt) VALUES (?, ?)"),
                   {path, QDateTime::currentDateTimeUtc()});
    });
}

QStringList Catalog::roots() {
    return db_.read([](Database& db) {
        return db.fetchTexts(QStringLiteral("SELECT path FROM root ORDER BY path COLLATE NOCASE"));
    });
}

// Counts rows, not files: a file with two virtual copies in the folder adds 3 here but appears
// once in photoFilesIn.
QList<FolderCount> Catalog::folderCounts() {
    return db_.read([](Database& db) {
        QList<FolderCount> counts;
        db.forEachRow(QStringLiteral("SELECT folder, COUNT(*) AS n FROM photo GROUP BY folder ORDER BY folder COLLATE NOCASE"),
                      {}, [&](const Row& row) { counts.append({row.text(0), row.integer(1)}); });
        return counts;
    });
}

// Matches the folder column exactly, so photos in subfolders are left out.
QStringList Catalog::photoFilesIn(const QString& folder) {
    QStringList folders{standardizedPath(folder)};
    // Rows may be stored under the link's path or its target's, so both are queried.
    // canonicalFilePath is empty when the folder doesn't exist, and then the standard form alone
    // is used.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != folders.first()) folders.append(resolved);
    const QStringList paths = db_.read([&](Database& db) {
        QStringList all;
        for (const QString& f : folders)
            all += db.fetchTexts(QStringLiteral("SELECT path FROM photo WHERE folder = ?"), {f});
        return all;
    });
    QStringList files;
    QSet<QString> seen;
    for (const QString& path : paths) {
        // Virtual copies reduce to the path of their file, which is listed once, where it is first
        // met.
        const QString file = basePath(path);
        if (!seen.contains(file)) {
            seen.insert(file);
            files.append(file);
        }
    }
    return files;
}

// Roots at or below the path go too, but one above it stays: removing /a/b leaves root /a. Nothing
// is written to removedFile, so a later scan can add these photos again as new rows.
void Catalog::removeFolder(const QString& path) {
    db_.write([&](Database& db) {
        for (const QString& folder : foldersUnder(db, path))
            db.execute(QStringLiteral("DELETE FROM photo WHERE folder = ?"), {folder});
        for (const QString& root : db.fetchTexts(QStringLiteral("SELECT path FROM root")))
            if (isSameOrInside(root, path)) db.execute(QStringLiteral("DELETE FROM root WHERE path = ?"), {root});
    });
}

QList<PhotoCollection> Catalog::collections() {
    return db_.read([](Database& db) {
        QList<PhotoCollection> list;
        // The LEFT JOIN keeps empty collections, and counting photoID skips its NULL there, giving
        // 0 where COUNT(*) would give 1.
        db.forEachRow(QStringLiteral("SELECT collection.id, collection.name, COUNT(collectionPhoto.photoID) AS n\n"
                                     "FROM collection LEFT JOIN collectionPhoto ON collectionPhoto.collectionID = "
                                     "collection.id\n"
                                     "GROUP BY collection.id ORDER BY collection.name COLLATE NOCASE"),
                      {}, [&](const Row& row) {
                          list.append({row.text(row.requireColumn(u"id")), row.text(row.requireColumn(u"name")),
                                       row.integer(row.requireColumn(u"n"))});
                      });
        return list;
    });
}

QString Catalog::createCollection(const QString& name) {
    const QString id = newUuid();
    db_.write([&](Database& db) {
        db.execute(QStringLiteral("INSERT INTO collection (id, name, createdAt) VALUES (?, ?, ?)"),
                   {id, name, QDateTime::currentDateTimeUtc()});
    });
    return id;
}

// An unknown id matches no row and changes nothing.
void Catalog::renameCollection(const QString& id, const QString& name) {
    db_.write([&](Database& db) {
        db.execute(QStringLiteral("UPDATE collection SET name = ? WHERE id = ?"), {name, id});
    });
}

void Catalog::deleteCollection(const QString& id) {
    db_.write([&](Database& db) {
        // Memberships go first, so none is left naming a deleted collection; the photos themselves
        // stay.
        db.execute(QStringLiteral("DELETE FROM collectionPhoto WHERE collectionID = ?"), {id});
        db.execute(QStringLiteral("DELETE FROM collection WHERE id = ?"), {id});
    });
}

void Catalog::addToCollection(const QStringList& photoIDs, const QString& collectionID) {
    db_.write([&](Database& db) {
        // OR IGNORE skips a row that would break a uniqueness constraint and lets the rest of the
        // batch continue; the existing row keeps its addedAt.
        for (const QString& photoID : photoIDs)
            db.execute(QStringLiteral("INSERT OR IGNORE INTO collectionPhoto (collectionID, photoID, addedAt) "
                                      "VALUES (?, ?, ?)"),
                       {collectionID, photoID, QDateTime::currentDateTimeUtc()});
    });
}

void Catalog::removeFromCollection(const QStringList& photoIDs, const QString& collectionID) {
    db_.write([&](Database& db) {
        for (const QString& photoID : photoIDs)
            db.execute(QStringLiteral("DELETE FROM collectionPhoto WHERE collectionID = ? AND photoID = ?"),
                       {collectionID, photoID});
    });
}

} // namespace lumivale
