/*
 * Works on paths as text and asks the system only for the current folder, when a path is relative.
 * The comparisons are plain string prefixes, so both sides need the form standardizedPath gives.
 */
#include "catalog/FolderPaths.h"

#include <QDir>

namespace lumivale {

QString standardizedPath(const QString& path) {
    QString cleaned = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // ".." above the root stays at the root.
    while (cleaned.startsWith(QLatin1String("/..")) && (cleaned.size() == 3 || cleaned[3] == u'/'))
        cleaned = cleaned.size() == 3 ? QStringLiteral("/") : cleaned.mid(3);
    return cleaned;
}

QString parentFolder(const QString& standardPath) {
    const qsizetype slash = standardPath.lastIndexOf(u'/');
    // "/a" has its only slash at 0, where left(0) would give an empty string instead of the root.
    if (slash <= 0) return QStringLiteral("/");
    return standardPath.left(slash);
}

bool isSameOrInside(const QString& path, const QString& folder) {
    if (path == folder) return true;
    if (folder.endsWith(u'/')) return path.startsWith(folder);
    // The slash test keeps "/a/bc" out of "/a/b": index 4 holds "c". The size test before it keeps
    // that index in range.
    return path.size() > folder.size() && path[folder.size()] == u'/' && path.startsWith(folder);
}

QStringList topFolders(const QStringList& folders) {
    QStringList result;
    for (const QString& folder : folders) {
        bool inside = false;
        for (const QString& other : folders) {
            if (other != folder && isSameOrInside(folder, other)) {
                inside = true;
                break;
            }
        }
        if (!inside) result.append(folder);
    }
    return result;
}

} // namespace lumivale
