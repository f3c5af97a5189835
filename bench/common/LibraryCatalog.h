#pragma once

#include "catalog/Catalog.h"
#include "LibraryPhoto.h"
#include "db/Database.h"
#include "fixtures/EverydayRecipes.h"

namespace lumivale::bench {

// Photo i of a library whose folders spread over `roots` volumes: a few rejects and automatic keywords,
// places checked.
inline Photo libraryPhotoInFolders(int i, int count, int folders, int roots) {
    const int folder = i % folders;
    Photo photo = libraryPhoto(
        i, QString("/Volumes/Disk%1/%2/shoot-%3").arg(folder % roots).arg(2000 + folder % 20).arg(folder), count);
    photo.flag = i % 17 == 0 ? -1 : 0;
    photo.autoKeywords = i % 5 ? "outdoor" : "beach, sky";
    photo.gpsChecked = true;
    return photo;
}

// Writes a catalog at path of `count` such photos with their roots; every (count / recipes)th photo has a
// typical finished edit.
inline void writeLibraryCatalog(const QString& path, int count, int folders, int roots, int recipes = 0) {
    Catalog catalog(path);
    const EditRecipe edit = fixtures::typicalRecipe();
    const int every = recipes > 0 ? std::max(1, count / recipes) : 0;
    catalog.db().write([&](Database& db) {
        for (int i = 0; i < count; ++i) {
            const Photo photo = libraryPhotoInFolders(i, count, folders, roots);
            Catalog::insertPhoto(db, photo);
            if (every && i % every == 0) Catalog::saveRecipe(db, edit, photo.id);
        }
        for (int r = 0; r < roots; ++r)
            db.execute("INSERT INTO root (path, addedAt) VALUES (?, ?)",
                       {QString("/Volumes/Disk%1").arg(r), QDateTime::currentDateTimeUtc()});
    });
}

} // namespace lumivale::bench
