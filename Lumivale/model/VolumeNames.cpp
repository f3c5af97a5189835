/*
 * Finds a volume's name by comparing a path with mount prefixes folder by folder; the first
 * matching prefix wins.
 */
#include "model/VolumeNames.h"

namespace lumivale::VolumeNames {

QStringList defaultPrefixes() {
    return {QStringLiteral("/media/*"), QStringLiteral("/run/media/*"), QStringLiteral("/mnt"), QStringLiteral("/Volumes")};
}

std::optional<QString> volumeName(const QString& path, const QStringList& prefixes) {
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& prefix : prefixes) {
        const QStringList pattern = prefix.split(u'/', Qt::SkipEmptyParts);
        // The path needs at least one folder beyond the prefix, which also keeps the index below
        // in range.
        if (pieces.size() <= pattern.size()) continue;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i)
            matches = pattern[i] == QLatin1String("*") || pattern[i] == pieces[i];
        if (matches) return pieces[pattern.size()];
    }
    return std::nullopt;
}

} // namespace lumivale::VolumeNames
