#pragma once

#include <QString>

namespace lumivale {

// What the library shows: a folder tree (by its standardised path), a collection (by id), or every photo.
struct LibraryScope {
    enum class Kind { all, folder, collection };
    Kind kind = Kind::all;
    QString value; // the folder path or the collection id; empty for all

    static LibraryScope all() { return {}; }
    static LibraryScope folder(const QString& path) { return {Kind::folder, path}; }
    static LibraryScope collection(const QString& id) { return {Kind::collection, id}; }

    bool isFolder() const { return kind == Kind::folder; }
    bool isCollection() const { return kind == Kind::collection; }
    bool isAll() const { return kind == Kind::all; }

    // The stored form of "lastScope": "folder", "collection:" + id, or "all".
    QString storedForm() const;

    bool operator==(const LibraryScope&) const = default;
};

} // namespace lumivale
