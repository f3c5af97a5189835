#include "support/VolumePaths.h"

#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace lumivale::VolumePaths {

namespace {

const QString macVolumes = QStringLiteral("/Volumes");

QString userName() {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// The first piece of path below parent, or none.
std::optional<QString> pieceBelow(const QString& path, QString parent) {
    while (parent.size() > 1 && parent.endsWith(u'/')) parent.chop(1);
    if (!path.startsWith(parent) || path.size() <= parent.size() + 1 || path[parent.size()] != u'/')
        return std::nullopt;
    const qsizetype start = parent.size() + 1;
    const qsizetype end = path.indexOf(u'/', start);
    const QString name = path.mid(start, end < 0 ? -1 : end - start);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

} // namespace

QStringList mountParents() {
    const QString user = userName();
    QStringList parents;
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
    if (!name || *name == QLatin1StringView(".") || *name == QLatin1StringView("..")) return std::nullopt;
    const QString rest = path.mid(macVolumes.size() + 1 + name->size());
    for (const QString& parent : parents) {
        const QString mount = parent + u'/' + *name;
        if (QFileInfo(mount).isDir()) return mount + rest;
    }
    return std::nullopt;
}

} // namespace lumivale::VolumePaths
