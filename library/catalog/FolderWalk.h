#pragma once

#include "render/FileKind.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace lumivale::FolderWalk {

// One photo file found by the walk.
struct FileEntry {
    QString path;     // standardised
    QString folder;   // standardised folder holding it
    QString fileName;
    FileKind kind;
    qint64 size = 0;
    QDateTime modified; // content modification time, millisecond precision
};

// Every regular file with a photo extension in the folder tree, in walk order (depth first, names sorted
// byte-wise within a folder). Hidden items (names starting with ".") are skipped and hidden folders not
// entered; symbolic links are neither entered nor taken as files; package folders (".app",
// ".photoslibrary" and the like, which hold another program's files) are not entered. Items that cannot be
// read, and names that are not valid in the file-name encoding, are skipped silently; a folder that cannot
// be read at all gives nothing. Safe on any thread.
std::vector<FileEntry> photoFiles(const QString& folder);

// The photo files among the paths, each as the walk would have found it, in the order given: regular
// files with a photo extension that are not hidden; anything else is left out.
std::vector<FileEntry> photoFilesAt(const QStringList& paths);

// True for a folder name the walk treats as a package.
bool isPackageName(const QString& name);

} // namespace lumivale::FolderWalk
