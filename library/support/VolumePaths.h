#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where removable volumes (cards, external drives) are mounted, and what they are called. A macOS path
// names its volume as "/Volumes/<Name>"; Linux mounts the same volume as <parent>/<Name> under one of
// mountParents(). Library paths on such volumes go offline when the volume is unplugged.
namespace lumivale::VolumePaths {

// The folders Linux mounts volumes in by name, for the user running the program: /media/<user>,
// /run/media/<user> and /mnt, in that order.
QStringList mountParents();

// The name of the volume path lies on: the piece after "/Volumes/" or after one of parents; none for a
// path outside them, or one that names only the parent.
std::optional<QString> volumeName(const QString& path, const QStringList& parents = mountParents());

// A macOS path on a volume ("/Volumes/<Name>/rest") where that volume is mounted here: <parent>/<Name>/rest
// under the first of parents that holds a folder <Name>. None for other paths and for volumes not mounted
// here. Only folders are looked at; safe on any thread.
std::optional<QString> mountedHere(const QString& path, const QStringList& parents = mountParents());

// Where to look on this computer for a path written on another one (a catalog made on a Mac or a Windows
// PC). A path that exists as written is taken as written; otherwise a macOS home ("/Users/<name>/rest")
// and a Windows home ("C:/Users/<name>/rest", either slash, any drive, any letter case) become home/rest,
// a macOS volume becomes its mount (mountedHere), and another Windows drive ("D:/rest") becomes
// <parent>/<volume>/rest for the first volume under parents where that exists. Any other absolute path
// stays as written. None for a path with "." or ".." pieces, a drive path found nowhere here, and any
// other path that is not absolute. Only reads the file system; safe on any thread.
std::optional<QString> localPath(const QString& path, const QString& home, const QStringList& parents = mountParents());

} // namespace lumivale::VolumePaths
