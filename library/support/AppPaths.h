#pragma once

#include <QString>

namespace lumivale::AppPaths {

// The app's reverse-DNS identifier; names its folder among the user's caches.
QString bundleIdentifier();

// "Lumivale-Dev" for a development build (identifier ending ".dev"), otherwise "Lumivale". Fixed at first
// use; safe from any thread.
QString folderName();

// The user's data folder (XDG_DATA_HOME, usually ~/.local/share) followed by folderName(). Not created.
QString appFolder();

// The user's cache folder (XDG_CACHE_HOME, usually ~/.cache) followed by bundleIdentifier(). Not created.
QString cacheFolder();

} // namespace lumivale::AppPaths
