#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace lumivale {

// What follows a photo file when a folder relocation gives it a new path: files kept elsewhere under a
// name made of the photo's path, size and time (the AI noise reduction's results) are renamed by the part
// that owns them, which installs itself here at start-up. Until then a relocation moves the records only.
namespace RelocationFollower {

// The photo's old path with the size and modification time the catalog recorded, and its new path, where
// the file exists. Called for many photos at once from several threads.
using Follow = std::function<void(const QString& oldPath, qint64 size, const QDateTime& modified,
                                  const QString& newPath)>;

// Installing none removes the follower. Safe from any thread; calls already running keep the old one.
void install(Follow follow);

void follow(const QString& oldPath, qint64 size, const QDateTime& modified, const QString& newPath);

} // namespace RelocationFollower
} // namespace lumivale
