/*
 * Finds photo files on disk and describes each with its folder, kind, size and modification time.
 * photoFiles walks a whole tree with its own stack instead of recursion, while photoFilesAt checks
 * just the paths it is given. Both leave out hidden names, symbolic links and names without a
 * known kind, and both pass over what they cannot read without reporting it.
 */
#include "catalog/FolderWalk.h"

#include "catalog/FolderPaths.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace lumivale::FolderWalk {

namespace {

// Folder trees deeper than this are not followed further (bind mounts can make endless trees).
constexpr int maxDepth = 128;

struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir) closedir(dir);
    }
};

qint64 milliseconds(const struct stat& info) {
    // Part milliseconds are cut off: 5 s and 1,999,999 ns give 5001.
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

} // namespace

bool isPackageName(const QString& name) {
    static const QSet<QString> packageExtensions = {
        QStringLiteral("app"),       QStringLiteral("bundle"),     QStringLiteral("framework"),
        QStringLiteral("plugin"),    QStringLiteral("photoslibrary"), QStringLiteral("photolibrary"),
        QStringLiteral("aplibrary"), QStringLiteral("migratedphotolibrary"), QStringLiteral("lrdata"),
        QStringLiteral("lrlibrary"), QStringLiteral("cocatalog"), QStringLiteral("cosessiondb"),
        QStringLiteral("fcpbundle"), QStringLiteral("imovielibrary"), QStringLiteral("tvlibrary"),
        QStringLiteral("pages"),     QStringLiteral("numbers"),    QStringLiteral("key"),
        QStringLiteral("rtfd"),      QStringLiteral("xcassets")};
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 does not count, so ".app" is no package, while "Trip.APP" is one.
    return dot > 0 && packageExtensions.contains(name.mid(dot + 1).toLower());
}

std::vector<FileEntry> photoFiles(const QString& folder) {
    std::vector<FileEntry> entries;
    struct Pending {
        QString path;
        int depth;
    };
    std::vector<Pending> stack{{standardizedPath(folder), 0}};
    while (!stack.empty()) {
        // Moved out first, because pop_back destroys the element.
        const Pending current = std::move(stack.back());
        stack.pop_back();
        const QByteArray encodedFolder = QFile::encodeName(current.path);
        DirCloser dir{opendir(encodedFolder.constData())};
        // A folder that cannot be opened is skipped, the starting one too, which then gives an
        // empty list.
        if (!dir.dir) continue;
        // The descriptor belongs to the DIR and is closed with it at the end of this round.
        const int dirFd = dirfd(dir.dir);

        // The names are copied because the next readdir call may overwrite its entry.
        std::vector<std::pair<QByteArray, unsigned char>> names; // name and the type readdir reported
        while (const dirent* item = readdir(dir.dir)) {
            if (item->d_name[0] == '.') continue; // hidden, and "." and ".."
            names.emplace_back(QByteArray(item->d_name), item->d_type);
        }
        // Sorted by bytes, so "B" comes before "a".
        std::sort(names.begin(), names.end());

        std::vector<Pending> subfolders;
        const QString prefix = current.path.endsWith(u'/') ? current.path : current.path + u'/';
        for (const auto& [encodedName, type] : names) {
            // Some file systems report DT_UNKNOWN for everything; those entries go on to fstatat,
            // which settles the type.
            if (type == DT_LNK || (type != DT_DIR && type != DT_REG && type != DT_UNKNOWN)) continue;
            const QString name = QFile::decodeName(encodedName);
            if (QFile::encodeName(name) != encodedName) continue; // not valid in the file-name encoding
            // Most files in a photo folder are photos; others need no stat call at all.
            if (type == DT_REG && !fileKindOf(name)) continue;
            struct stat info;
            // Looked up relative to the open folder; an entry deleted since it was listed fails
            // here and is skipped.
            if (fstatat(dirFd, encodedName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                // The starting folder has depth 0, so folders at depths 0 to 127 are read.
                if (current.depth + 1 < maxDepth && !isPackageName(name))
                    subfolders.push_back({prefix + name, current.depth + 1});
                continue;
            }
            if (!S_ISREG(info.st_mode)) continue; // links, devices, sockets
            // Entries of unknown type have not had their kind tested yet.
            const auto kind = fileKindOf(name);
            if (!kind) continue;
            entries.push_back({prefix + name, current.path, name, *kind, qint64(info.st_size),
                               QDateTime::fromMSecsSinceEpoch(milliseconds(info), Qt::UTC)});
        }
        // Depth first, in name order: push the subfolders so the first comes off the stack first.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(std::move(*it));
    }
    return entries;
}

std::vector<FileEntry> photoFilesAt(const QStringList& paths) {
    std::vector<FileEntry> entries;
    for (const QString& written : paths) {
        const QString path = standardizedPath(written);
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        const auto kind = fileKindOf(name);
        if (!kind || name.startsWith(u'.')) continue;
        struct stat info;
        // lstat does not follow a link in the last part of the path, so a linked photo is left
        // out. Package folders further up are not checked here, and a path given twice yields two
        // entries.
        if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        entries.push_back({path, parentFolder(path), name, *kind, qint64(info.st_size),
                           QDateTime::fromMSecsSinceEpoch(milliseconds(info), Qt::UTC)});
    }
    return entries;
}

} // namespace lumivale::FolderWalk
