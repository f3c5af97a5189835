#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumivale::VolumeNames {

// The folders under which removable volumes are mounted, each followed by the volume's own folder:
// "/media/*", "/run/media/*" (a "*" is any one folder, the user's), "/mnt" and "/Volumes".
QStringList defaultPrefixes();

// The name of the volume a path lies on: the folder right after a matching prefix; none when the path lies
// on no such volume (or is the prefix itself).
std::optional<QString> volumeName(const QString& path, const QStringList& prefixes);

} // namespace lumivale::VolumeNames
