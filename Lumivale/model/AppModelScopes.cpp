/*
 * Switches the library between a folder, a collection and all photos, and loads the photos of the
 * chosen scope. Folders go through openFolder, which scans a reachable one and falls back on the
 * catalog's records for one that isn't; the other scopes are read from the catalog by readScope.
 * Each switch flushes unsaved edits and raises scopeGeneration_, and a background result is put in
 * place only if its generation is still the current one. Both paths sort the photos in the
 * background and then reset filter, mode and selection.
 */
#include "model/AppModel.h"

#include "catalog/FolderPaths.h"
#include "catalog/Sidecar.h"
#include "model/Dialogs.h"
#include "model/Settings.h"

#include <QFileInfo>

namespace lumivale {

// Returns without effect during a relocation, while the paths in the catalog are being rewritten.
// An unreachable folder still becomes the scope and shows what the catalog has; a failure of that
// read is not reported.
void AppModel::openFolder(const QString& path) {
    if (!catalog_ || relocating_) return;
    flushUnsaved();
    const QString folder = standardizedPath(path);
    const quint64 generation = ++scopeGeneration_;
    const bool reachable = exists(folder);
    if (reachable) setIsScanning(true);
    setFolderURL(path);
    setScope(LibraryScope::folder(folder));
    settings_->setValue(QStringLiteral("lastFolder"), path);
    settings_->setValue(QStringLiteral("lastScope"), QStringLiteral("folder"));
    if (reachable) {
        newestScan_ = generation;
        startScan(path, generation);
    } else {
        readScope(folder, std::nullopt, generation, false);
    }
}

void AppModel::startScan(const QString& path, quint64 generation) {
    auto catalog = catalog_;
    inBackground(
        userPool_,
        [catalog, path, key = sortKey_, ascending = sortAscending_] {
            PhotosAndRecipes result = catalog->scanFolder(path);
            try {
                catalog->addRoot(path);
            } catch (...) {
                // Not a root: the photos are shown all the same.
            }
            // The catalog's recipe wins; a sidecar is read only for a photo that came back without
            // one.
            for (const Photo& photo : std::as_const(result.photos))
                if (!result.recipes.contains(photo.id))
                    if (auto recipe = Sidecar::read(photo.url())) result.recipes.insert(photo.id, *recipe);
            return sortForLoad(std::move(result), key, ascending);
        },
        [this, generation](Outcome<SortedLoad> outcome) {
            // Only the newest scope's result is put in place; a scan another scope overtook just ends.
            if (generation == scopeGeneration_) {
                if (outcome.ok())
                    installScanResult(std::move(*outcome.value));
                else
                    setErrorMessage(QStringLiteral("That folder couldn't be opened: ") + outcome.error);
            }
            // Compared with newestScan_, not with the scope. If scan 5 is overtaken by scan 6, the
            // end of 5 leaves the flag up for 6. If 5 is overtaken by a collection as scope 6,
            // newestScan_ is still 5, so its end lowers the flag although its photos are dropped.
            if (generation == newestScan_) setIsScanning(false);
        });
}

void AppModel::installScanResult(SortedLoad result) {
    setLoadedList(result);
    setRecipes(std::move(result.read.recipes));
    refreshSidebar();
    resetAfterLoad();
    // Has to follow resetAfterLoad, which puts the focus on the first photo. Without a match that
    // focus stays, and the pending path is forgotten either way.
    if (pendingSelectionPath_) {
        for (const Photo& photo : std::as_const(photos_)) {
            if (photo.path == *pendingSelectionPath_) {
                setSelection({photo.id});
                setSelectedID(photo.id);
                break;
            }
        }
    }
    pendingSelectionPath_.reset();
    setLastCullUndo({});
    updateOfflineFolders();
    startAnalysis();
}

void AppModel::resetAfterLoad() {
    setFilter(PhotoFilter());
    setMode(Mode::library);
    setSelection({});
    // The first photo gets the focus but is not selected; an empty list leaves no focus.
    setSelectedID(photos_.isEmpty() ? std::nullopt : std::optional<QString>(std::as_const(photos_).first().id));
}

void AppModel::applyLoaded(QList<Photo> photos, QHash<QString, EditRecipe> recipes) {
    applySorted(sortForLoad({std::move(photos), std::move(recipes)}, sortKey_, sortAscending_));
}

void AppModel::applySorted(SortedLoad load) {
    // The list is taken over before the recipes are moved out of the same result.
    setLoadedList(load);
    setRecipes(std::move(load.read.recipes));
    resetAfterLoad();
    setLastCullUndo({});
    refreshSidebar();
    updateOfflineFolders();
    startAnalysis();
}

// Without folder and collection the catalog is asked for all photos. An overtaken read ends
// silently, even if it failed.
void AppModel::readScope(const std::optional<QString>& folder, const std::optional<QString>& collection,
                         quint64 generation, bool reportFailure) {
    auto catalog = catalog_;
    inBackground(
        userPool_,
        [catalog, folder, collection, key = sortKey_, ascending = sortAscending_] {
            return sortForLoad(catalog->loadPhotos(folder, collection), key, ascending);
        },
        [this, generation, reportFailure](Outcome<SortedLoad> outcome) {
            if (generation != scopeGeneration_) return;
            if (outcome.ok())
                applySorted(std::move(*outcome.value));
            else if (reportFailure)
                setErrorMessage(QStringLiteral("Those photos couldn't be loaded: ") + outcome.error);
        });
}

// A folder is handed on before anything changes, so openFolder alone flushes and raises the
// generation for it.
void AppModel::loadScope(const LibraryScope& scope) {
    if (scope.isFolder()) {
        openFolder(scope.value);
        return;
    }
    if (!catalog_) return;
    flushUnsaved();
    const quint64 generation = ++scopeGeneration_;
    setScope(scope);
    setFolderURL(std::nullopt);
    settings_->setValue(QStringLiteral("lastScope"), scope.storedForm());
    readScope(std::nullopt, scope.isCollection() ? std::optional<QString>(scope.value) : std::nullopt, generation, true);
}

void AppModel::chooseFolder() {
    const auto chosen = dialogs_->chooseFolder(
        {QStringLiteral("Open"), QStringLiteral("Choose a folder of photos. Nothing is copied or changed."), QString()});
    if (!chosen || chosen->isEmpty()) return;
    if (catalog_) {
        try {
            // Done before the folder is opened, so that the scan can show files again that were
            // removed from the library earlier.
            catalog_->clearRemovedFiles(standardizedPath(*chosen));
        } catch (...) {
            // The folder opens all the same; files removed earlier just stay left out.
        }
    }
    openFolder(*chosen);
}

void AppModel::reloadLibrary() {
    // Edits not yet written are written, not dropped: the catalog changed only where the import wrote.
    flushUnsaved();
    unsaved_.clear();
    thumbCache_.clear();
    // The choice of scope waits for the refresh, because collections_ and totalPhotos_ are filled
    // by it. A folder that is gone or a collection that no longer exists falls through to all
    // photos, provided there are any.
    refreshSidebar([this] {
        if (scope_.isFolder() && exists(scope_.value)) {
            openFolder(scope_.value);
            return;
        }
        if (scope_.isCollection()) {
            for (const PhotoCollection& collection : std::as_const(collections_)) {
                if (collection.id == scope_.value) {
                    loadScope(scope_);
                    return;
                }
            }
        }
        if (totalPhotos_ > 0) loadScope(LibraryScope::all());
    });
}

QString AppModel::scopeTitle() const {
    switch (scope_.kind) {
    case LibraryScope::Kind::folder: return QFileInfo(scope_.value).fileName();
    case LibraryScope::Kind::collection:
        // The name is looked up on each call, so a renamed collection shows its new name after the
        // next sidebar refresh.
        for (const PhotoCollection& collection : collections_)
            if (collection.id == scope_.value) return collection.name;
        return QStringLiteral("Collection");
    case LibraryScope::Kind::all: return QStringLiteral("All Photos");
    }
    return {};
}

} // namespace lumivale
