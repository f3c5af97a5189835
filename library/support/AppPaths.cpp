/*
 * Derives the app's folder names and paths from one identifier chosen at compile time, so a
 * development build keeps its data and cache apart from the regular build's.
 */
#include "support/AppPaths.h"

#include <QStandardPaths>

namespace lumivale::AppPaths {

QString bundleIdentifier() {
#ifdef LUMIVALE_DEV_BUILD
    return QStringLiteral("org.lumivale.Lumivale.dev");
#else
    return QStringLiteral("org.lumivale.Lumivale");
#endif
}

QString folderName() {
    // Testing the suffix leaves the build macro to bundleIdentifier() alone.
    static const QString name =
        bundleIdentifier().endsWith(QLatin1String(".dev")) ? QStringLiteral("Lumivale-Dev") : QStringLiteral("Lumivale");
    return name;
}

QString appFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' + folderName();
}

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + '/' + bundleIdentifier();
}

} // namespace lumivale::AppPaths
