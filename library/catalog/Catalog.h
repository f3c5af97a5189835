#pragma once

#include "catalog/FolderCount.h"
#include "catalog/Photo.h"
#include "catalog/PhotoCollection.h"
#include "catalog/PhotosAndRecipes.h"
#include "catalog/RelocateResult.h"
#include "catalog/RelocationMatch.h"
#include "db/DatabaseQueue.h"
#include "db/Migrator.h"
#include "recipe/EditRecipe.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

namespace FolderWalk {
struct FileEntry;
}

// The library's database: photos, recipes, history, roots, collections and removed files in one SQLite
// file. Every operation is one read or one write of the database queue (so it takes effect whole or not at
// all) and may be called from any thread; calls wait for each other. Database failures throw DatabaseError
// with SQLite's message.
class Catalog {
public:
    // <user data folder>/<AppPaths::folderName()>/catalog.sqlite; creates the app folder (ignoring failure)
    // but not the file.
    static QString defaultURL();

    // Opens the catalog at path, creating it when missing, and brings its schema up to date. Throws
    // DatabaseError when the file cannot be opened, is not a database or is damaged, CatalogError when a
    // newer version made it; in these cases the file is left as it was.
    explicit Catalog(const QString& path);

    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // The six named migrations "v1" .. "v6-removed", in order.
    static Migrator migrator();

    // The folders of photo rows at or under path. For use inside a read or write the caller holds.
    static QStringList foldersUnder(Database& db, const QString& path);

    DatabaseQueue& db() { return db_; }

    // ---- Folder scan --------------------------------------------------------------------------------------
    // Adds the image files of the folder tree that the catalog does not know, refreshes the rows of files that
    // changed, and returns them all (with their virtual copies) sorted by date, file name and path, with
    // their stored recipes. Hidden items, symbolic links, packages and files listed as removed are left out.
    // A missing folder gives empty results. File metadata is read outside the database queue.
    PhotosAndRecipes scanFolder(const QString& folder);
    // The same for the photo files of a list (FolderWalk::photoFilesAt), in the list's order: nothing
    // beside them is looked at, and no root is made.
    PhotosAndRecipes scanFiles(const QStringList& files);
    // Inserts one new row with all its columns (fails when the id or path exists). Inside a caller's write.
    static void insertPhoto(Database& db, const Photo& photo);

    // ---- Photos, recipes and history ----------------------------------------------------------------------
    // The photos of a collection (wins when both are given), of a folder tree, or of the whole library, in
    // date then file-name order, with their readable recipes.
    PhotosAndRecipes loadPhotos(const std::optional<QString>& folder = std::nullopt,
                                const std::optional<QString>& collection = std::nullopt);
    // Stores the recipe, or deletes the stored one when the recipe is the untouched default.
    void saveRecipe(const EditRecipe& recipe, const QString& photoID);
    // The stored recipe, none without one; throws RecipeJSONError when the stored text holds no recipe.
    std::optional<EditRecipe> loadRecipe(const QString& photoID);
    // Stores the last `limit` recipes (oldest first) without their snapshots; none left deletes the row.
    void saveHistory(const std::vector<EditRecipe>& recipes, const QString& photoID, int limit);
    // The stored history, oldest first; empty when there is none or it cannot be read. Never throws.
    std::vector<EditRecipe> loadHistory(const QString& photoID);
    // The stored history as its text (RecipeJSON::listText's form), none without one; for reading its states
    // only when they are needed. Throws DatabaseError.
    std::optional<QByteArray> loadHistoryJSON(const QString& photoID);
    // The stored histories of those of the photos that have one, read together.
    QHash<QString, QByteArray> loadHistoriesJSON(const QSet<QString>& photoIDs);
    // Stores a history given as that text; none deletes the row.
    void saveHistoryJSON(const std::optional<QByteArray>& json, const QString& photoID);

    // Write the named fields of each photo's row (found by id); one failure changes none of them.
    void saveMarks(const QList<Photo>& photos);
    void setKeywords(const QList<Photo>& photos);
    // The same writes for one photo, and saveRecipe, inside a write the caller holds (so that many photos'
    // changes go in one transaction).
    static void saveMarks(Database& db, const Photo& photo);
    static void setKeywords(Database& db, const Photo& photo);
    static void saveRecipe(Database& db, const EditRecipe& recipe, const QString& photoID);
    static void saveHistory(Database& db, const std::vector<EditRecipe>& recipes, const QString& photoID, int limit);
    static void saveHistoryJSON(Database& db, const std::optional<QByteArray>& json, const QString& photoID);
    // The text a recipe is stored as, none for the untouched default (stored as no row); for encoding many
    // recipes before the write that stores them. Throws RecipeJSONError as EditRecipe::jsonData does.
    static std::optional<QString> storedRecipeJSON(const EditRecipe& recipe);
    // saveRecipe with the text storedRecipeJSON gave for a recipe of that schema version.
    static void saveRecipeJSON(Database& db, const std::optional<QString>& json, std::int64_t schemaVersion,
                                 const QString& photoID);
    void saveAnalysis(const QList<Photo>& photos);
    void setLocation(const QList<Photo>& photos);

    // A second row for the same file with its own id and the given recipe (two writes: the row stays when
    // storing the recipe fails).
    Photo makeVirtualCopy(const Photo& photo, const EditRecipe& recipe);
    // The row of a new virtual copy of the photo (its own id and path), not yet written.
    static Photo virtualCopyRow(const Photo& photo);
    struct VirtualCopy {
        Photo row;                                // from virtualCopyRow
        std::shared_ptr<const EditRecipe> recipe; // none: no recipe
    };
    // Writes the rows of many virtual copies with their recipes in one write: all of them, or none when it
    // throws. A recipe that cannot be stored leaves its copy's row without one, as makeVirtualCopy does.
    void insertVirtualCopies(const std::vector<VirtualCopy>& copies);
    // Deletes a virtual copy's row with its recipe, history and memberships; a plain photo is left alone.
    void deleteVirtualCopy(const Photo& photo);
    // Deletes the rows of the photos (with the virtual copies of each file) and records each file as removed
    // so scans leave it out. Returns the ids deleted.
    QSet<QString> forget(const QList<Photo>& photos);
    // Forgets the removed-file records at or under the folder, or all of them.
    void clearRemovedFiles(const std::optional<QString>& folder = std::nullopt);
    void clearRemovedFile(const QString& file);
    qint64 removedCount();

    // ---- Roots, folders and collections -------------------------------------------------------------------
    // Makes the folder a library root unless a root covers it; roots inside it are replaced by it.
    void addRoot(const QString& folder);
    // Root paths, ordered without regard to ASCII case.
    QStringList roots();
    // Photo rows per folder, ordered without regard to ASCII case.
    QList<FolderCount> folderCounts();
    // The files of the photo rows whose folder is `folder` (its standardised and its resolved path), each
    // file once: what a write into that folder must not replace.
    QStringList photoFilesIn(const QString& folder);
    // Removes the photo rows at or under path and the roots at or under it; files and removed-file records
    // are not touched.
    void removeFolder(const QString& path);
    QList<PhotoCollection> collections();
    // Returns the new collection's id.
    QString createCollection(const QString& name);
    void renameCollection(const QString& id, const QString& name);
    // Deletes the collection and its memberships; the photos stay.
    void deleteCollection(const QString& id);
    // Adds each photo once; an unknown photo or collection id fails the whole call.
    void addToCollection(const QStringList& photoIDs, const QString& collectionID);
    void removeFromCollection(const QStringList& photoIDs, const QString& collectionID);

    // ---- Backups -------------------------------------------------------------------------------------------
    // Writes the day's copy of the catalog, "catalog-" + now's local date as yyyy-MM-dd + ".sqlite", into
    // folder (default: "Backups" beside the catalog file, created when missing), then deletes all but the
    // first `keep` backups by name, newest first (keep 0 deletes the new one too). Returns the new file's
    // path, or none when the day's file already exists (then nothing is copied or deleted). The copy runs in
    // small steps, so other catalog work waits at most one step; call it from a low-priority task. Throws
    // CatalogError when the folder cannot be made, DatabaseError when the copy fails; a failed copy leaves
    // no file behind.
    std::optional<QString> backup(const std::optional<QString>& folder, int keep, const QDateTime& now);

    // ---- Folder relocation ---------------------------------------------------------------------------------
    // A folder the catalog knows was moved or renamed outside the app: re-point every photo row, virtual
    // copy, root and removed-file record at or under oldFolder to the same place under newFolder (when
    // newFolder lies inside oldFolder, what is already under newFolder stays). Rows a scan already made at
    // the new paths are merged with the moving rows so that no edit, mark, keyword, history or membership is
    // lost; where both carry an edit, the row that was there becomes a virtual copy. One write: any failure
    // leaves the catalog as it was. Afterwards the AI-denoise cache files follow their photos' new names.
    // Throws RelocateError (not a folder, the same folder, photos that differ), or DatabaseError.
    RelocateResult relocate(const QString& oldFolder, const QString& newFolder);
    // Counts, changing nothing, how many of the photos that would move the new folder really holds. Paths
    // are not checked; files that cannot be examined count as not found.
    RelocationMatch relocationMatch(const QString& oldFolder, const QString& newFolder);

    // One photo row as relocation sees it.
    struct RelocateEntry {
        QString id;
        QString path;
        QString folder;
        qint64 size = 0;
        QDateTime modified;
        std::optional<QDateTime> captured;
        qint64 width = 0;
        qint64 height = 0;
        bool edited = false; // has a recipe or a history row
    };
    // The rows that move (in table order), the rows already at their new paths by moving id, and how many of
    // those meetings cannot be merged (a virtual copy, or a different photo).
    struct RelocatePlan {
        std::vector<RelocateEntry> affected;
        QHash<QString, RelocateEntry> pairs;
        qint64 conflicts = 0;
    };
    // These run inside a read or write the caller holds.
    static RelocatePlan relocationPlan(Database& db, const QString& oldFolder, const QString& newFolder);
    // Rating, flag and label of the target where set, else the source's; the source's keywords that the
    // target lacks (ignoring case) are added after the target's.
    static void mergeMarks(Database& db, const QString& sourceID, const QString& targetID);
    // True when the row exists and holds anything the user made: marks, keywords, an edit, a history or a
    // collection membership.
    static bool rowState(Database& db, const QString& id);
    // Merges the source's marks into the target, gives it the source's edit, history and memberships, and
    // deletes the source row. Throws RelocateError::wouldLoseEdit when both hold an edit or a history.
    static void moveRowData(Database& db, const QString& sourceID, const QString& targetID);

private:
    struct AppliedRelocation {
        std::vector<RelocateEntry> affected;
        RelocateResult counts;
    };
    static AppliedRelocation applyRelocation(Database& db, const QString& oldFolder, const QString& newFolder);
    // Brings the rows of the found files up to date (the work of scanFolder and scanFiles).
    PhotosAndRecipes scanEntries(const std::vector<FolderWalk::FileEntry>& entries);

    DatabaseQueue db_;
};

} // namespace lumivale
