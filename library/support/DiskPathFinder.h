#pragma once

#include <QHash>
#include <QStringList>
#include <QString>
#include <mutex>
#include <optional>

namespace lumivale {

// Finds a path on disk whatever the Unicode normalisation of its pieces: a Mac drive copied over often
// names its folders and files decomposed (NFD), while a catalog made elsewhere writes them composed (NFC),
// and Linux compares names byte by byte. Pieces match when their NFC forms are equal. The folder listings
// it reads are kept for the finder's lifetime, so keep one finder for one batch of lookups. Safe on any
// thread. A folder may hold one name in both forms (a copy made twice); the rest of the path is looked for
// under each of them in turn.
class DiskPathFinder {
public:
    // The absolute path as it is on disk, or none when nothing is there in any normalisation, and for a
    // path with "." or ".." pieces. A path that exists as written costs one check.
    std::optional<QString> find(const QString& path);

private:
    // The path's pieces from index on, under found; steps bounds the folders entered.
    std::optional<QString> findFrom(const QString& found, const QStringList& pieces, qsizetype index, int& steps);
    // NFC name to the names on disk of that form, for the entries of folder.
    const QHash<QString, QStringList>& listing(const QString& folder);

    std::mutex mutex_; // guards listings_
    QHash<QString, QHash<QString, QStringList>> listings_;
};

} // namespace lumivale
