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

} // namespace lumivale::VolumePaths
