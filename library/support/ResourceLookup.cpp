#include "support/ResourceLookup.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace lumivale::ResourceLookup {

std::optional<QString> path(const QString& name) {
    // A name is one file name: nothing that climbs out of the folders below.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == "." ||
        name == "..")
        return std::nullopt;
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumivale");
    folders << QStringLiteral(LUMIVALE_SHARE_DIR) << QStringLiteral(LUMIVALE_BUILD_RESOURCES);
    for (const QString& folder : folders) {
        const QFileInfo info(folder + "/" + name);
        if (info.isFile()) return info.canonicalFilePath();
    }
    return std::nullopt;
}

} // namespace lumivale::ResourceLookup
