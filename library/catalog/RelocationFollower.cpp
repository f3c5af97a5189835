/*
 * Keeps one process-wide callback, which install replaces and follow calls for a relocated photo.
 */
#include "catalog/RelocationFollower.h"

#include "support/InstalledFunction.h"

namespace lumivale::RelocationFollower {

namespace {

InstalledFunction<Follow>& installed() {
    static InstalledFunction<Follow> follow;
    return follow;
}

} // namespace

void install(Follow follow) { installed().install(std::move(follow)); }

void follow(const QString& oldPath, qint64 size, const QDateTime& modified, const QString& newPath) {
    // The local holds the follower for the whole call; with none installed nothing happens.
    if (const auto current = installed().current()) (*current)(oldPath, size, modified, newPath);
}

} // namespace lumivale::RelocationFollower
