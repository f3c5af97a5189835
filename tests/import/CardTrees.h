#pragma once

// Folders that stand in for camera cards: photo files with chosen times, and a fingerprint of a whole tree.

#include "support/TestFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

namespace lumivale::testing {

// Seconds since the epoch of local noon on that day (the day keys are local days).
inline qint64 noon(int year, int month, int day, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(12, minute), Qt::LocalTime).toSecsSinceEpoch();
}

// Writes the file and gives it the modification time `seconds`.
inline QString putFile(const QString& path, const QByteArray& bytes, qint64 seconds) {
    writeFile(path, bytes);
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    return path;
}

inline qint64 modifiedSeconds(const QString& path) {
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return qint64(info.st_mtim.tv_sec);
}

// Every entry under root, hidden ones included, with its bytes, times, size and mode: equal snapshots mean
// nothing was written, renamed or deleted.
inline QMap<QString, QByteArray> treeSnapshot(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        ::lstat(QFile::encodeName(path).constData(), &info);
        QByteArray entry = QByteArray::number(qint64(info.st_mtim.tv_sec)) + ':' +
                           QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(info.st_mode) +
                           ':' + QByteArray::number(qint64(info.st_size)) + ':';
        if (S_ISREG(info.st_mode)) entry += readFile(path);
        tree.insert(path.mid(root.size()), entry);
    }
    return tree;
}

// The names in a folder, hidden ones included, sorted.
inline QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace lumivale::testing
