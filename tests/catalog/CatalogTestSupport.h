#pragma once

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "catalog/PhotoRows.h"
#include "support/TestFiles.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>
#include <sys/time.h>

namespace lumivale::testing {

// A scratch folder holding a catalog file and any photo folders a test makes.
struct Scratch {
    QTemporaryDir dir;
    QString catalogPath() const { return dir.filePath(QStringLiteral("catalog.sqlite")); }
    QString path(const QString& relative) const { return dir.filePath(relative); }
};

// Sets the file's modification time to msSinceEpoch.
inline bool setModified(const QString& path, qint64 msSinceEpoch) {
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = msSinceEpoch / 1000;
    times[0].tv_usec = times[1].tv_usec = (msSinceEpoch % 1000) * 1000;
    return utimes(QFile::encodeName(path).constData(), times) == 0;
}

// Folds the write-ahead log back into the file and leaves WAL mode, so the file alone holds the catalog.
inline bool leaveWriteAheadLog(const QString& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok && !QFile::exists(path + "-wal");
}

inline QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A photo row as a scan would make it for a file at path (no file needed).
inline Photo makePhoto(const QString& path, const QDateTime& date = utc(2024, 1, 1)) {
    Photo photo;
    photo.id = newUuid();
    photo.path = path;
    photo.folder = parentFolder(path);
    photo.fileName = QFileInfo(path).fileName();
    photo.fileSize = 100;
    photo.modifiedAt = date;
    photo.captureDate = date;
    photo.addedAt = utc(2024, 6, 1);
    return photo;
}

inline void insertPhotos(Catalog& catalog, const QList<Photo>& photos) {
    catalog.db().write([&](Database& db) {
        for (const Photo& photo : photos) Catalog::insertPhoto(db, photo);
    });
}

inline qint64 count(Catalog& catalog, const QString& sql) {
    return catalog.db().read([&](Database& db) { return db.fetchOneInteger(sql).value_or(-1); });
}

inline QStringList paths(const QList<Photo>& photos) {
    QStringList list;
    for (const Photo& photo : photos) list.append(photo.path);
    return list;
}

} // namespace lumivale::testing
