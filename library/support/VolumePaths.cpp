/*
 * Translates paths written on macOS or Windows into ones to try here, by cutting out the volume
 * name or the home part and putting a local folder in its place. localPath sorts a path as a drive
 * path or an absolute one and tries its cases in order, handing macOS volumes to mountedHere. The
 * cutting is plain text work; the file system is then asked which candidates exist.
 */
#include "support/VolumePaths.h"

#include <QDir>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace lumivale::VolumePaths {

namespace {

const QString macVolumes = QStringLiteral("/Volumes");

QString userName() {
    // The account database is asked first; USER serves only when it has no name for this user id.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// The first piece of path below parent, or none.
std::optional<QString> pieceBelow(const QString& path, QString parent) {
    while (parent.size() > 1 && parent.endsWith(u'/')) parent.chop(1);
    // The slash test keeps "/mntx/a" from passing for a path below "/mnt", and the size test turns
    // away "/mnt/" alone.
    if (!path.startsWith(parent) || path.size() <= parent.size() + 1 || path[parent.size()] != u'/')
        return std::nullopt;
    const qsizetype start = parent.size() + 1;
    const qsizetype end = path.indexOf(u'/', start);
    const QString name = path.mid(start, end < 0 ? -1 : end - start);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// "C:" at the start of a path written with either slash, and the pieces after it.
bool isDrivePath(const QString& path) {
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 0x80 &&
           (path.size() == 2 || path[2] == u'/');
}

QString joined(QString folder, const QStringList& pieces) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    for (const QString& piece : pieces) folder += u'/' + piece;
    return folder;
}

} // namespace

QStringList mountParents() {
    const QString user = userName();
    QStringList parents;
    // A name with a slash would point into a deeper folder; without a usable name only /mnt is
    // left.
    if (!user.isEmpty() && !user.contains(u'/'))
        parents << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    parents << QStringLiteral("/mnt");
    return parents;
}

std::optional<QString> volumeName(const QString& path, const QStringList& parents) {
    if (auto name = pieceBelow(path, macVolumes)) return name;
    for (const QString& parent : parents)
        if (auto name = pieceBelow(path, parent)) return name;
    return std::nullopt;
}

std::optional<QString> mountedHere(const QString& path, const QStringList& parents) {
    const auto name = pieceBelow(path, macVolumes);
    // As a name, "." or ".." would make the mount the parent itself or the folder above it.
    if (!name || *name == QLatin1StringView(".") || *name == QLatin1StringView("..")) return std::nullopt;
    // The rest keeps its leading slash: from "/Volumes/Card/a.jpg", 8 + 1 + 4 characters go and
    // "/a.jpg" stays.
    const QString rest = path.mid(macVolumes.size() + 1 + name->size());
    for (const QString& parent : parents) {
        const QString mount = parent + u'/' + *name;
        if (QFileInfo(mount).isDir()) return mount + rest;
    }
    return std::nullopt;
}

} // namespace lumivale::VolumePaths

namespace lumivale::VolumePaths {

std::optional<QString> localPath(const QString& written, const QString& home, const QStringList& parents) {
    QString path = written;
    const bool drive = isDrivePath(QString(written).replace(u'\\', u'/'));
    if (drive) path.replace(u'\\', u'/'); // only Windows writes a backslash between pieces
    QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : pieces)
        if (piece == QLatin1StringView(".") || piece == QLatin1StringView("..")) return std::nullopt;

    if (drive) {
        pieces.removeFirst(); // the drive
        // "C:\Users\ann\Pictures\a.jpg" has now become Users, ann, Pictures, a.jpg; the first two
        // give way to home.
        if (pieces.size() >= 2 && pieces[0].compare(QLatin1StringView("Users"), Qt::CaseInsensitive) == 0)
            return joined(home, pieces.mid(2));
        if (pieces.isEmpty()) return std::nullopt; // a whole drive could be any volume
        // Another drive: a volume mounted here that holds the same path.
        for (const QString& parent : parents) {
            // Sorted by name, so the choice is predictable when several volumes hold the same
            // path.
            const QStringList volumes = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString& volume : volumes) {
                const QString candidate = joined(parent + u'/' + volume, pieces);
                if (QFileInfo::exists(candidate)) return candidate;
            }
        }
        return std::nullopt;
    }
    if (!written.startsWith(u'/')) return std::nullopt;
    // Tried before the translations, so a /Users or /Volumes path that really exists here is kept.
    if (QFileInfo::exists(written)) return written;
    if (pieces.size() >= 2 && pieces[0] == QLatin1StringView("Users")) return joined(home, pieces.mid(2));
    if (auto mounted = mountedHere(written, parents)) return mounted;
    return written;
}

} // namespace lumivale::VolumePaths
