#include "catalog/Catalog.h"

#include "catalog/CatalogError.h"
#include "support/CodePointOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace lumivale {

namespace {

const QString prefix = QStringLiteral("catalog-");
const QString partialSuffix = QStringLiteral(".sqlite.partial");

// Small enough that a step takes well under a millisecond, so the queue is never held for long.
constexpr int pagesPerStep = 128;

// Keeps the first `keep` backups by name, newest first; with keep 0 none stays, not even the new one.
void prune(const QDir& folder, int keep) {
    QStringList backups;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        if (!name.startsWith(prefix)) continue;
        if (QFileInfo(name).suffix() == QLatin1String("sqlite")) {
            backups << name;
        } else if (name.contains(partialSuffix)) {
            // Left by a copy that was cut short (the process ended during it); never a backup.
            QFile::remove(folder.filePath(name));
        }
    }
    std::sort(backups.begin(), backups.end(), [](const QString& a, const QString& b) {
        // By code points, without locale: with dated names the newest comes first.
        return codePointLess(b, a);
    });
    for (qsizetype i = keep; i < backups.size(); ++i)
        QFile::remove(folder.filePath(backups[i])); // a file that cannot go stays; the others are still tried
}

} // namespace

std::optional<QString> Catalog::backup(const std::optional<QString>& folder, int keep, const QDateTime& now) {
    const QString folderPath =
        folder ? *folder : QFileInfo(db_.path()).absolutePath() + QStringLiteral("/Backups");
    if (!QDir().mkpath(folderPath))
        throw CatalogError(QStringLiteral("The backup folder couldn't be created: %1").arg(folderPath));

    const QDir dir(folderPath);
    const QString name = prefix + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".sqlite");
    const QString path = dir.filePath(name);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return std::nullopt;

    db_.backup(path, pagesPerStep);
    prune(dir, std::max(keep, 0));
    return path;
}

} // namespace lumivale
