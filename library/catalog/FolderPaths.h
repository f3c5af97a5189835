#pragma once

#include <QString>
#include <QStringList>

namespace lumivale {

// The absolute path with "." and ".." resolved and no trailing "/" (the root stays "/"). Symbolic links
// are not resolved. A relative path is taken from the current folder.
QString standardizedPath(const QString& path);

// The folder that holds path, standardised.
QString parentFolder(const QString& standardPath);

// True when path is the folder itself or lies under it. Case-sensitive; the folder may end with "/".
bool isSameOrInside(const QString& path, const QString& folder);

// The outermost folders of the list, in list order: each folder that lies inside no other, different entry.
// Duplicates of a kept folder are all kept.
QStringList topFolders(const QStringList& folders);

} // namespace lumivale
