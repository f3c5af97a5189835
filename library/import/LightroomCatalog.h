#pragma once

#include "import/LightroomEdit.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace lumivale {

class Database;

// What a Lightroom Classic catalog (".lrcat", an SQLite file) holds for the move-over: its root folders,
// one item per master image with its state, its plain collections and how many virtual copies it has.
// Built fresh by each load; owned by the caller.
struct LightroomCatalog {
    struct Item {
        QString path; // standard path of the image's file
        LightroomEdit edit;
        bool settingsUnreadable = false; // it has a develop text that reads as no setting at all
    };
    struct Collection {
        QString name;
        QStringList paths; // of master images, in row order
    };

    std::vector<Item> items;              // ascending catalog id
    QStringList roots;                    // standard paths, in query order, duplicates kept
    // Plain collections holding master images (a virtual copy counts as its master), merged by name, sorted
    // by name (code points). A name shared by collections in different sets is prefixed with the sets above
    // each, as "Clients › Best".
    std::vector<Collection> collections;
    qint64 virtualCopies = 0;
    qint64 smartCollections = 0; // not brought over: their rules have no counterpart here

    // Reads the catalog file in place without changing it, creating anything beside it or taking a lock,
    // even while Lightroom has it open. When a non-empty log ("-wal" or "-journal") lies beside it, the
    // catalog and the log are copied into a private temporary folder (removed on every way out) and the
    // copy is read, so that the log's changes are seen. Throws LightroomCatalogError (its sentence is the
    // one to show, what the database or the system said its detail) when the file is missing or cannot be
    // copied, and when it is not a Lightroom Classic catalog or is damaged. Blocks; call it off the UI
    // thread.
    static LightroomCatalog load(const QString& path);

    // The reading itself, on an open catalog. First checks that every table and column the five queries
    // read is there, and refuses with LightroomCatalogError (naming what is missing) before reading
    // anything; then runs the queries, whose failures throw DatabaseError. Rows without an id, a root path
    // or a file name are skipped. A develop text that reads as no setting at all marks its item as
    // unreadable. Paths that are not absolute (a Windows catalog's "C:/...") are kept as
    // written. The quick collection, stored as "quick collection", is named "Quick Collection".
    static LightroomCatalog read(Database& db);

private:
    static LightroomCatalog loadFile(const QString& path);
};

} // namespace lumivale
