#include "support/DiskPathFinder.h"

#include "support/NFC.h"

#include <QDir>
#include <QFileInfo>

namespace lumivale {

std::optional<QString> DiskPathFinder::find(const QString& path) {
    if (!path.startsWith(u'/')) return std::nullopt;
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    // "." and ".." would walk out of what the path names.
    if (pieces.contains(QLatin1StringView(".")) || pieces.contains(QLatin1StringView("..")))
        return std::nullopt;
    const QFileInfo written(path);
    if (written.exists() || written.isSymLink()) return path;
    QString found;
    for (const QString& piece : pieces) {
        const QString candidate = found + u'/' + piece;
        const QFileInfo info(candidate);
        if (info.exists() || info.isSymLink()) {
            found = candidate;
            continue;
        }
        std::lock_guard lock(mutex_);
        const QHash<QString, QString>& names = listing(found.isEmpty() ? QStringLiteral("/") : found);
        const auto name = names.constFind(nfc(piece));
        if (name == names.cend()) return std::nullopt;
        found += u'/' + *name;
    }
    return found.isEmpty() ? QStringLiteral("/") : found;
}

const QHash<QString, QString>& DiskPathFinder::listing(const QString& folder) {
    if (const auto known = listings_.constFind(folder); known != listings_.cend()) return *known;
    QHash<QString, QString> names;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString key = nfc(entry);
        if (!names.contains(key)) names.insert(key, entry);
    }
    return *listings_.insert(folder, std::move(names));
}

} // namespace lumivale
