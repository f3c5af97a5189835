#include "support/DiskPathFinder.h"

#include "support/NFC.h"

#include <QDir>
#include <QFileInfo>

namespace lumivale {

namespace {

// Folders entered per lookup, across every form tried: twins of one name are rare, and a hostile tree of
// them must not make one lookup endless.
constexpr int maxSteps = 256;

bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

std::optional<QString> DiskPathFinder::find(const QString& path) {
    if (!path.startsWith(u'/')) return std::nullopt;
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    // "." and ".." would walk out of what the path names.
    if (pieces.contains(QLatin1StringView(".")) || pieces.contains(QLatin1StringView("..")))
        return std::nullopt;
    if (present(path)) return path;
    int steps = maxSteps;
    return findFrom(QString(), pieces, 0, steps);
}

std::optional<QString> DiskPathFinder::findFrom(const QString& found, const QStringList& pieces, qsizetype index,
                                                int& steps) {
    if (index == pieces.size()) return found.isEmpty() ? QStringLiteral("/") : found;
    if (--steps < 0) return std::nullopt;
    const QString& piece = pieces[index];
    // The name as written first; its twins in another form only when the rest isn't under it.
    const QString written = found + u'/' + piece;
    if (present(written))
        if (auto rest = findFrom(written, pieces, index + 1, steps)) return rest;
    QStringList twins;
    {
        std::lock_guard lock(mutex_);
        twins = listing(found.isEmpty() ? QStringLiteral("/") : found).value(nfc(piece));
    }
    for (const QString& name : std::as_const(twins)) {
        if (name == piece) continue;
        if (auto rest = findFrom(found + u'/' + name, pieces, index + 1, steps)) return rest;
    }
    return std::nullopt;
}

const QHash<QString, QStringList>& DiskPathFinder::listing(const QString& folder) {
    if (const auto known = listings_.constFind(folder); known != listings_.cend()) return *known;
    QHash<QString, QStringList> names;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) names[nfc(entry)].append(entry);
    return *listings_.insert(folder, std::move(names));
}

} // namespace lumivale
