/*
 * Holds the library's state in memory: the photos, their recipes, the selection, the filter and
 * sort order, and which sheets are open. Changes go through setters that store the value, drop the
 * caches built from it and then emit signals, so a view that reads back from a slot gets fresh
 * data. Photo positions are shared by several caches, which is why a replaced list goes through
 * setPhotosList and edited records go through photoRecordsChanged. Slow work runs on thread pools,
 * with catalog writes on a pool of their own, and its results return to the model through
 * callbacks. The constructor fills in the services and preferences first, since loading the
 * catalog and the last scope relies on them.
 */
#include "model/AppModel.h"

#include "analysis/DenoisedCache.h"
#include "analysis/PhotoAnalyzer.h"
#include "catalog/PresetStore.h"
#include "model/Dialogs.h"
#include "model/PhotoSort.h"
#include "model/SaveScheduler.h"
#include "model/Settings.h"
#include "model/ThumbnailSource.h"
#include "support/SetUnion.h"
#include "model/Trash.h"
#include "model/VolumeNames.h"
#include "model/VolumeWatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

// Floating-point values count as changed when unequal or when either is NaN.
bool differs(double a, double b) { return a != b || std::isnan(a) || std::isnan(b); }

// Two empty values are equal, and one empty value against a number is a change. The test of a
// before the dereference covers the case where both are empty.
bool differs(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return true;
    return a && differs(*a, *b);
}

} // namespace

AppModel::AppModel() : AppModel(Environment()) {}

AppModel::AppModel(Environment environment, QObject* parent) : QObject(parent) {
    settings_ = environment.settings ? environment.settings : std::make_shared<Settings>();
    dialogs_ = environment.dialogs ? environment.dialogs : std::make_shared<Dialogs>();
    trash_ = environment.trash ? environment.trash : std::make_shared<Trash>();
    volumeWatch_ = environment.volumeWatch ? environment.volumeWatch : std::make_shared<VolumeWatch>();
    saveScheduler_ =
        environment.saveScheduler ? environment.saveScheduler : std::make_shared<TimerSaveScheduler>();
    thumbnailSource_ =
        environment.thumbnailSource ? environment.thumbnailSource : std::make_shared<ThumbnailerSource>();
    // The scheduler may outlive the model: a wait that ends after it is gone saves nothing.
    saveScheduler_->setHandler([model = QPointer<AppModel>(this)](const QString& id) {
        if (model) model->saveNow(id);
    });
    volumePrefixes_ = environment.volumePrefixes.value_or(VolumeNames::defaultPrefixes());
    existenceCheck_ = environment.existenceCheck ? environment.existenceCheck : PathProbe::Check(PathProbe::exists);
    autoAdjust_ = environment.autoAdjust ? environment.autoAdjust : openAndAutoAdjust;
    analyzePhoto_ = environment.analyzePhoto ? environment.analyzePhoto
                                             : [](const QString& path) { return PhotoAnalyzer::analyzeFile(path); };
    merge_ = environment.merge ? environment.merge : mergeTask;
    print_ = environment.print;
    denoiserModel_ = environment.denoiserModel ? environment.denoiserModel : defaultDenoiserModel;
    loadDenoiser_ = environment.loadDenoiser ? environment.loadDenoiser : loadAIDenoiser;
    denoisedFolder_ = environment.denoisedFolder.value_or(DenoisedCache::folder());
    denoisedCap_ = environment.denoisedCap.value_or(DenoisedCache::sizeCap);
    existenceTimeoutMs_ = environment.existenceTimeoutMs;
    quitThumbnailsMs_ = environment.quitThumbnailsMs;
    // A slice of 0 or less would make no progress, so the smallest is 1.
    resultSlice_ = std::max<qsizetype>(1, environment.resultSlice);
    utilityPool_.setThreadPriority(QThread::LowPriority);
    aheadPool_.setMaxThreadCount(1);
    // With a single thread, two catalog writes never run at the same time.
    writerPool_.setMaxThreadCount(1);

    presets_ = PresetStore::loadAll();
    // The sort order and view options must be in place before the first list is loaded further
    // down.
    readPreferences();
    thumbCache_.setMaxCost(800);
    openCatalog(environment.catalogPath.value_or(Catalog::defaultURL()));
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Edits still waiting for the scheduler are saved before any time is spent on
            // thumbnails.
            flushUnsaved();
            finishThumbnailsAtQuit();
        });
    if (catalog_ && environment.dailyBackup) startBackup();
    // The last scope is restored from the callback because it looks through collections_ and
    // totalPhotos_, which the sidebar refresh fills.
    refreshSidebar([this] { restoreLastScope(); });
}

AppModel::~AppModel() {
    // The handler goes first so that no wait ending from here on calls into the model. The pools
    // are then drained, since their tasks may still be using what the model owns.
    saveScheduler_->setHandler({});
    userPool_.waitForDone();
    utilityPool_.waitForDone();
    aheadPool_.waitForDone();
    writerPool_.waitForDone();
}

// ---- Start-up ---------------------------------------------------------------------------------------------

void AppModel::readPreferences() {
    // The members are set directly: the setters would write each value back to the settings and
    // sort a list that isn't loaded yet. A missing or unknown sort key falls back to the capture
    // date.
    const auto key = settings_->text(QStringLiteral("sortKey"));
    sortKey_ = key ? sortKeyFromRaw(*key).value_or(SortKey::captured) : SortKey::captured;
    sortAscending_ = settings_->boolValue(QStringLiteral("sortAscending")).value_or(true);
    sidebarShown_ = settings_->boolValue(QStringLiteral("sidebarShown")).value_or(true);
    stacksOn_ = settings_->boolReading(QStringLiteral("stacksOn"));
    hideRejected_ = settings_->boolValue(QStringLiteral("hideRejectedPhotos")).value_or(false);
}

void AppModel::openCatalog(const QString& path) {
    try {
        // If this throws, catalog_ stays null and the model runs on without a catalog, so code
        // that uses it has to check first, as writeCatalog does.
        catalog_ = std::make_shared<Catalog>(path);
    } catch (const std::exception& e) {
        setErrorMessage(QStringLiteral("The catalog couldn't be opened: ") + QString::fromUtf8(e.what()));
    }
}

void AppModel::startBackup() {
    // The caller must have checked that catalog_ isn't null. The copied pointer keeps the catalog
    // open until the backup ends, and the empty callback means a failed backup shows no message.
    auto catalog = catalog_;
    inBackground(utilityPool_, [catalog] { return catalog->backup(std::nullopt, 7, QDateTime::currentDateTime()); },
                 [](auto) {});
}

void AppModel::restoreLastScope() {
    const QString collectionPrefix = QStringLiteral("collection:");
    // With no stored scope the last folder is tried. A collection that is gone, or a folder that
    // can't be found, falls through to all photos, and an empty library loads nothing.
    const QString last = settings_->contains(QStringLiteral("lastScope"))
                             ? settings_->text(QStringLiteral("lastScope")).value_or(QString())
                             : QStringLiteral("folder");
    if (last.startsWith(collectionPrefix)) {
        for (const PhotoCollection& collection : std::as_const(collections_)) {
            if (collectionPrefix + collection.id == last) {
                // The id is what follows the prefix: "collection:ab12" opens the collection
                // "ab12".
                loadScope(LibraryScope::collection(last.mid(collectionPrefix.size())));
                return;
            }
        }
    } else if (last == QLatin1String("folder")) {
        const auto folder = settings_->text(QStringLiteral("lastFolder"));
        if (folder && !folder->isEmpty() && exists(*folder)) {
            openFolder(*folder);
            return;
        }
    }
    if (totalPhotos_ > 0) loadScope(LibraryScope::all());
}

// ---- Setters ---------------------------------------------------------------------------------------------------

void AppModel::setPendingCollectionIDs(const std::optional<QStringList>& ids) {
    if (assign(pendingCollectionIDs_, ids, &AppModel::pendingCollectionIDsChanged)) modalStateChanged();
}

void AppModel::setSelectedID(const std::optional<QString>& id) {
    const std::optional<QString> old = selectedID_;
    // An open gesture is cut while selectedID_ still names the photo it belongs to, so slots on
    // gestureCut can act on the right one.
    if (old != id && gestureOpen_) {
        Q_EMIT gestureCut();
        gestureOpen_ = false;
        gestureLost_ = true;
    }
    if (assign(selectedID_, id, &AppModel::selectedIDChanged)) selectionOrFocusChanged();
    if (old && old != id) {
        // The photo being left is saved at once instead of waiting for the scheduler, and its
        // thumbnail is redrawn if edits made it stale.
        saveNow(*old);
        if (staleThumbs_.contains(*old)) refreshThumbnail(*old);
    }
    // Moving the focus within the selection keeps it, while moving outside replaces it. With A and
    // B selected, focusing B leaves both, and focusing C leaves only C. Clearing the focus doesn't
    // touch the selection.
    if (id && !selection_.contains(*id)) setSelection({*id});
}

void AppModel::setSelection(const QSet<QString>& selection) {
    if (assign(selection_, selection, &AppModel::selectionChanged)) selectionOrFocusChanged();
}

void AppModel::setMode(Mode mode) {
    if (assign(mode_, mode, &AppModel::modeChanged)) selectionOrFocusChanged();
    // This runs even if the mode was already the library, so each call saves the focused photo.
    if (mode == Mode::library && selectedID_) {
        const QString id = *selectedID_;
        saveNow(id);
        if (staleThumbs_.contains(id)) refreshThumbnail(id);
    }
}

void AppModel::setFilter(const PhotoFilter& filter) {
    if (!assign(filter_, filter, &AppModel::filterChanged)) return;
    // The cached list has to be dropped before pruneSelection, or pruning could go by the photos
    // the old filter let through.
    visibleListChanged();
    pruneSelection();
}

void AppModel::setCompareIDs(const QStringList& ids) { assign(compareIDs_, ids, &AppModel::compareIDsChanged); }

void AppModel::setErrorMessage(const std::optional<QString>& message) {
    if (assign(errorMessage_, message, &AppModel::errorMessageChanged)) modalStateChanged();
}

void AppModel::setShowExport(bool on) {
    if (assign(showExport_, on, &AppModel::showExportChanged)) modalStateChanged();
}

void AppModel::setShowSavePreset(bool on) {
    if (assign(showSavePreset_, on, &AppModel::showSavePresetChanged)) modalStateChanged();
}

void AppModel::setPartsSheet(const std::optional<PartsSheetMode>& sheet) {
    if (assign(partsSheet_, sheet, &AppModel::partsSheetChanged)) modalStateChanged();
}

void AppModel::setShowShare(bool on) {
    if (assign(showShare_, on, &AppModel::showShareChanged)) modalStateChanged();
}

void AppModel::setShowShortcuts(bool on) {
    if (assign(showShortcuts_, on, &AppModel::showShortcutsChanged)) modalStateChanged();
}

void AppModel::setShowSharedAlbums(bool on) {
    if (assign(showSharedAlbums_, on, &AppModel::showSharedAlbumsChanged)) modalStateChanged();
}

void AppModel::setShowCull(bool on) {
    if (assign(showCull_, on, &AppModel::showCullChanged)) modalStateChanged();
}

void AppModel::setShowLightroom(bool on) {
    if (assign(showLightroom_, on, &AppModel::showLightroomChanged)) modalStateChanged();
}

void AppModel::setShowCardImport(bool on) {
    if (assign(showCardImport_, on, &AppModel::showCardImportChanged)) modalStateChanged();
}

void AppModel::setShowMap(bool on) {
    if (assign(showMap_, on, &AppModel::showMapChanged)) modalStateChanged();
}

void AppModel::setConfirmDelete(bool on) {
    if (assign(confirmDelete_, on, &AppModel::confirmDeleteChanged)) modalStateChanged();
}

void AppModel::setTypingInPanel(bool on) {
    if (assign(typingInPanel_, on, &AppModel::typingInPanelChanged)) modalStateChanged();
}

void AppModel::setCropFrameAspect(const std::optional<double>& aspect) {
    // A NaN counts as different even from itself, so setting one emits the signal each time.
    if (!differs(cropFrameAspect_, aspect)) return;
    cropFrameAspect_ = aspect;
    Q_EMIT cropFrameAspectChanged();
}

void AppModel::setCropPhotoAspect(const std::optional<double>& aspect) {
    if (!differs(cropPhotoAspect_, aspect)) return;
    cropPhotoAspect_ = aspect;
    Q_EMIT cropPhotoAspectChanged();
}

void AppModel::setSortKey(SortKey key) {
    assign(sortKey_, key, &AppModel::sortKeyChanged);
    // The setting is written and the list sorted even when the key stays the same.
    settings_->setValue(QStringLiteral("sortKey"), rawValue(key));
    sortPhotos();
}

void AppModel::setSortAscending(bool ascending) {
    assign(sortAscending_, ascending, &AppModel::sortAscendingChanged);
    settings_->setValue(QStringLiteral("sortAscending"), ascending);
    sortPhotos();
}

void AppModel::setSidebarShown(bool shown) {
    assign(sidebarShown_, shown, &AppModel::sidebarShownChanged);
    settings_->setValue(QStringLiteral("sidebarShown"), shown);
}

void AppModel::setStacksOn(bool on) {
    if (assign(stacksOn_, on, &AppModel::stacksOnChanged)) visibleListChanged();
    // The setting is written and the selection pruned whether or not the value changed; only the
    // visible list waits for a real change.
    settings_->setValue(QStringLiteral("stacksOn"), on);
    pruneSelection();
}

void AppModel::setHideRejected(bool on) {
    if (assign(hideRejected_, on, &AppModel::hideRejectedChanged)) visibleListChanged();
    settings_->setValue(QStringLiteral("hideRejectedPhotos"), on);
    pruneSelection();
}

void AppModel::setThumbSize(double size) {
    if (!differs(thumbSize_, size)) return;
    thumbSize_ = size;
    Q_EMIT thumbSizeChanged();
}

// ---- Internal setters ------------------------------------------------------------------------------------

AppModel::SortedLoad AppModel::sortForLoad(PhotosAndRecipes read, SortKey key, bool ascending) {
    // Uses only its arguments and no model state, so the sort can be done away from the UI thread.
    // The key and direction travel with the result so that setLoadedList can tell whether they are
    // still current.
    SortedLoad load{std::move(read), {}, key, ascending};
    const QList<Photo>& photos = load.read.photos;
    load.ranks.reserve(photos.size());
    // Ranks record the order as read and must be taken before the sort moves anything. A list read
    // as C, A, B gives C rank 0, A rank 1 and B rank 2.
    for (qsizetype i = 0; i < photos.size(); ++i) load.ranks.insert(photos[i].id, i);
    PhotoSort::sort(load.read.photos, key, ascending, load.ranks);
    return load;
}

void AppModel::setLoadedList(SortedLoad& load) {
    loadRank_ = std::move(load.ranks);
    // Ranks run from 0, so after loading 3 photos the next new one gets rank 3. The size must be
    // read before the list is moved out below.
    nextRank_ = load.read.photos.size();
    // The user may have changed the sort order while the load was under way; only then is the list
    // sorted again here.
    if (load.key != sortKey_ || load.ascending != sortAscending_)
        PhotoSort::sort(load.read.photos, sortKey_, sortAscending_, loadRank_);
    setPhotosList(std::move(load.read.photos), false);
}

void AppModel::setPhotosList(QList<Photo> photos, bool newLoad) {
    // A new load gets fresh ranks and is sorted, then comes back here through setLoadedList with
    // newLoad false. Otherwise the list is taken in the order given and the ranks stay as they
    // are.
    if (newLoad) {
        SortedLoad load = sortForLoad({std::move(photos), {}}, sortKey_, sortAscending_);
        setLoadedList(load);
        return;
    }
    QList<Photo> old = std::exchange(photos_, std::move(photos));
    // A large list's photos are freed on a worker: a hundred thousand of them hold the UI thread a while.
    if (old.size() > smallLibrary && old.isDetached()) utilityPool_.start([old = std::move(old)]() mutable { old.clear(); });
    // The caches hold positions in the old list: none may be read before the signals below.
    visibleCache_.valid = false;
    targetCache_.reset();
    keywordCounts_.reset();
    searchTextsValid_ = false;
    indexByIDValid_ = false;
    rejectedCache_.reset();
    Q_EMIT photosChanged();
    Q_EMIT rejectedCountChanged();
    visibleListChanged();
}

// For records edited in place: no photo has moved, so the index by id stays valid and only the
// search texts at these positions are rebuilt. The positions must be valid in photos_.
void AppModel::photoRecordsChanged(const std::vector<qsizetype>& indices) {
    if (indices.empty()) return;
    QSet<QString> ids;
    ids.reserve(qsizetype(indices.size()));
    for (qsizetype i : indices) {
        const Photo& photo = std::as_const(photos_)[i];
        if (searchTextsValid_) searchTexts_[size_t(i)] = searchText(photo);
        ids.insert(photo.id);
    }
    rejectedCache_.reset();
    Q_EMIT photosUpdated(ids);
    Q_EMIT photosChanged();
    Q_EMIT rejectedCountChanged();
    visibleListChanged();
}

AppModel::ChangedPhotos AppModel::changePhotos(const QSet<QString>& ids, const std::function<bool(Photo&)>& change,
                                               bool copyNow) {
    std::vector<qsizetype> picked;
    picked.reserve(size_t(ids.size()));
    for (const QString& id : ids)
        if (const qsizetype at = indexOf(id); at >= 0) picked.push_back(at);
    // A set has no fixed order; sorting makes the changes and the returned photos follow the list.
    // Ids that aren't in the list were dropped above.
    std::sort(picked.begin(), picked.end());
    return changePhotosAt(picked, change, copyNow);
}

AppModel::ChangedPhotos AppModel::changePhotosAt(const std::vector<qsizetype>& positions,
                                                 const std::function<bool(Photo&)>& change, bool copyNow) {
    // No view or cache keeps a copy of the list, so the writes go in place.
    ChangedPhotos changed;
    if (!positions.empty()) {
        // The pointer is taken once for the whole loop, so the change function must not add,
        // remove or replace photos in the model. It returns true only for a photo it altered, and
        // the others are left out of the result.
        Photo* data = photos_.data();
        for (qsizetype i : positions)
            if (change(data[i])) changed.at.push_back(i);
    }
    // Copying now takes just the changed photos and leaves photos_ unshared.
    if (copyNow) {
        changed.list.reserve(qsizetype(changed.at.size()));
        for (qsizetype i : changed.at) changed.list.append(std::as_const(photos_)[i]);
        changed.copied = true;
    } else {
        // Sharing the list costs almost nothing now and freezes its contents, but while the result
        // is held, the next write to photos_ has to copy the whole list first.
        changed.list = photos_;
    }
    // The signals go out after the result is captured, so a slot that edits photos can't alter
    // what the caller gets.
    photoRecordsChanged(changed.at);
    return changed;
}

QList<Photo> AppModel::ChangedPhotos::photos() const {
    // A copied list already holds just the changed photos, and if every photo changed the full
    // list is the answer. Otherwise they are picked by position: with 5 photos and positions 1 and
    // 3, the result is list[1] and list[3].
    if (copied || qsizetype(at.size()) == list.size()) return list;
    QList<Photo> photos;
    photos.reserve(qsizetype(at.size()));
    for (qsizetype i : at) photos.append(list[i]);
    return photos;
}

// Replaces all recipes at once. Each is kept behind a pointer to const, so an edit puts a new
// object in the map and whoever holds the old one sees it unchanged.
void AppModel::setRecipes(QHash<QString, EditRecipe> recipes) {
    QHash<QString, std::shared_ptr<const EditRecipe>> states;
    states.reserve(recipes.size());
    for (auto it = recipes.begin(); it != recipes.end(); ++it)
        states.insert(it.key(), std::make_shared<const EditRecipe>(std::move(it.value())));
    recipes_ = std::move(states);
    Q_EMIT recipesChanged();
    visibleListChanged();
}

// Of the visible list's inputs a recipe is read only by the edited-only filter: a change that moves no photo
// in or out of it leaves the list, the targets and the views that show them alone.
void AppModel::putRecipe(const QString& id, const EditRecipe& recipe) {
    // Must be read before the insert replaces the old recipe.
    const bool wasEdited = !this->recipe(id).isUnedited();
    recipes_.insert(id, std::make_shared<const EditRecipe>(recipe));
    Q_EMIT recipesUpdated({id});
    Q_EMIT recipesChanged();
    // The two are equal exactly when the photo crossed the filter: it was edited and now isn't, or
    // the reverse. Unlike putRecipes, this function neither schedules a save nor marks the
    // thumbnail stale.
    if (filter_.editedOnly && wasEdited == recipe.isUnedited()) visibleListChanged();
}

QSet<QString> AppModel::putRecipes(const RecipeStates& recipes, bool allDiffer) {
    QSet<QString> changed;
    // Nothing is stored while photos are being relocated, and the empty result tells the caller
    // so.
    if (relocating_) return changed;
    changed.reserve(recipes.size());
    recipes_.reserve(std::max(recipes_.size(), recipes.size())); // at most one growth, for new photos
    bool shownChanged = false;
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        const QString& id = recipes.ids[i];
        // A photo that has left the library must not get a recipe back, as that would schedule a
        // save for it.
        if (departedIDs_.contains(id)) continue;
        std::shared_ptr<const EditRecipe>& slot = recipes_[id]; // null for a photo without one yet
        const EditRecipe& old = slot ? *slot : *defaultRecipeState();
        const std::shared_ptr<const EditRecipe>& put = recipes.states[size_t(i)];
        // The pointer test is cheap and comes first; the full comparison is skipped when the
        // caller promises that all the recipes differ.
        if (&old == put.get() || (!allDiffer && old == *put)) {
            // The lookup above added an empty entry for a photo without a recipe. It is taken out
            // again, so no null pointer stays in the map.
            if (!slot) recipes_.remove(id);
            continue;
        }
        // Read only by the edited-only filter.
        if (filter_.editedOnly && !shownChanged) shownChanged = old.isUnedited() != put->isUnedited();
        // This can free the recipe that old refers to, so the comparisons with it have to come
        // before.
        slot = put;
        changed.insert(id);
    }
    if (changed.isEmpty()) return changed;
    uniteInto(staleThumbs_, changed);
    scheduleSaves(changed);
    Q_EMIT recipesUpdated(changed);
    Q_EMIT recipesChanged();
    if (filter_.editedOnly && shownChanged) visibleListChanged();
    return changed;
}

void AppModel::removeRecipes(const QSet<QString>& ids) {
    bool removed = false;
    // The |= evaluates its right side each time, so the remaining ids are still removed after the
    // first hit.
    for (const QString& id : ids) removed |= recipes_.remove(id);
    if (!removed) return;
    Q_EMIT recipesChanged();
    visibleListChanged();
}

void AppModel::removePhotos(const QSet<QString>& ids) {
    if (ids.isEmpty()) return;
    QList<Photo> kept;
    kept.reserve(photos_.size());
    for (const Photo& photo : std::as_const(photos_))
        if (!ids.contains(photo.id)) kept.append(photo);
    // No id matched, so the list, its caches and the views are left alone.
    if (kept.size() == photos_.size()) return;
    setPhotosList(std::move(kept), false);
}

void AppModel::insertPhotosAfter(const QList<std::pair<QString, Photo>>& placed) {
    if (placed.isEmpty()) return;
    // Each new photo goes right after its source, in the order given, or to the end if the source
    // isn't in the list. Placing X after A, Y after B, Z after A and W after an unknown id turns
    // A, B, C into A, X, Z, B, Y, C, W.
    QHash<QString, QList<Photo>> after;
    QList<Photo> atEnd;
    for (const auto& [source, photo] : placed) {
        // New photos rank after everything loaded so far, whatever position they take here.
        loadRank_.insert(photo.id, nextRank_++);
        if (indexOf(source) >= 0) after[source].append(photo);
        else atEnd.append(photo);
    }
    QList<Photo> photos;
    photos.reserve(photos_.size() + placed.size());
    // The photos move over when nothing else holds the list: a copy of each would touch all its texts.
    const bool own = photos_.isDetached();
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        // The lookup has to come before the move below, which may leave the photo at this position
        // without its id.
        const auto found = after.constFind(std::as_const(photos_)[i].id);
        if (own) photos.append(std::move(photos_[i]));
        else photos.append(std::as_const(photos_)[i]);
        if (found != after.constEnd()) photos.append(*found);
    }
    photos.append(atEnd);
    setPhotosList(std::move(photos), false);
}

qsizetype AppModel::indexOf(const QString& id) const {
    // The index is rebuilt on the first lookup after the list was replaced, so a run of lookups
    // pays for one pass. An unknown id gives -1, which callers must test before using it as a
    // position.
    if (!indexByIDValid_) {
        indexByID_.clear();
        indexByID_.reserve(photos_.size());
        for (qsizetype i = 0; i < photos_.size(); ++i) indexByID_.insert(photos_[i].id, i);
        indexByIDValid_ = true;
    }
    return indexByID_.value(id, -1);
}

void AppModel::setScope(const LibraryScope& scope) {
    if (assign(scope_, scope, &AppModel::scopeChanged)) Q_EMIT scopeTitleChanged();
}

void AppModel::setFolderURL(const std::optional<QString>& url) { assign(folderURL_, url, &AppModel::folderURLChanged); }

void AppModel::setIsScanning(bool on) { assign(isScanning_, on, &AppModel::isScanningChanged); }

void AppModel::setOfflineFolders(const QSet<QString>& folders) {
    if (!assign(offlineFolders_, folders, &AppModel::offlineFoldersChanged)) return;
    Q_EMIT offlineNoticeChanged();
    Q_EMIT missingFoldersChanged();
}

void AppModel::setMerging(const std::optional<QString>& status) { assign(merging_, status, &AppModel::mergingChanged); }

void AppModel::setAutoBusy(qint64 runs) { assign(autoBusy_, runs, &AppModel::autoBusyChanged); }

void AppModel::setStacks(const QHash<QString, QString>& leader, const QHash<QString, qint64>& size) {
    // Only the leaders decide which photos are visible; the sizes have a signal of their own.
    if (assign(stackLeader_, leader, &AppModel::stackLeaderChanged)) visibleListChanged();
    assign(stackSize_, size, &AppModel::stackSizeChanged);
}

void AppModel::setCullResults(const QList<QList<Photo>>& groups, const QSet<QString>& similar,
                              const QSet<QString>& best, const QSet<QString>& blink, const QSet<QString>& soft) {
    assign(cullGroups_, groups, &AppModel::cullGroupsChanged);
    bool sets = assign(similarIDs_, similar, &AppModel::similarIDsChanged);
    assign(bestIDs_, best, &AppModel::bestIDsChanged);
    // Writing sets || assign(...) instead would skip this assignment once an earlier set had
    // changed. The groups and the best picks aren't counted, as they don't affect the visible
    // list.
    sets |= assign(blinkIDs_, blink, &AppModel::blinkIDsChanged);
    sets |= assign(softIDs_, soft, &AppModel::softIDsChanged);
    if (sets) visibleListChanged();
}

void AppModel::setRelocating(bool on) { assign(relocating_, on, &AppModel::relocatingChanged); }

void AppModel::setSidebar(qint64 total, const QList<FolderRow>& rows, const QList<PhotoCollection>& collections) {
    assign(totalPhotos_, total, &AppModel::totalPhotosChanged);
    if (assign(folderRows_, rows, &AppModel::folderRowsChanged)) Q_EMIT missingFoldersChanged();
    // The scope title can be a collection's name, so a changed collection list may change it too.
    if (assign(collections_, collections, &AppModel::collectionsChanged)) Q_EMIT scopeTitleChanged();
}

void AppModel::setLastCullUndo(const QHash<QString, qint64>& undo) {
    assign(lastCullUndo_, undo, &AppModel::lastCullUndoChanged);
}

void AppModel::setAnalysisCounts(qint64 done, qint64 total) {
    // The total goes first, so a slot on the done count reads the total that belongs to it.
    assign(analysisTotal_, total, &AppModel::analysisTotalChanged);
    assign(analysisDone_, done, &AppModel::analysisDoneChanged);
}

void AppModel::visibleListChanged() {
    // Both caches are dropped before the first signal, because a slot may ask for the list
    // straight away. The targets depend on the visible photos and go with them.
    visibleCache_.valid = false;
    targetCache_.reset();
    Q_EMIT visiblePhotosChanged();
    Q_EMIT targetPhotosChanged();
    Q_EMIT offlineNoticeChanged();
}

void AppModel::selectionOrFocusChanged() {
    targetCache_.reset();
    Q_EMIT targetPhotosChanged();
}

// Also emitted for states that only keysBlocked reads, such as the map or an error message, so
// modalActive() may be the same as before when the signal arrives.
void AppModel::modalStateChanged() { Q_EMIT modalActiveChanged(); }

bool AppModel::modalActive() const {
    return showExport_ || showSavePreset_ || showShare_ || typingInPanel_ || pendingCollectionIDs_.has_value() ||
           showCardImport_ || showLightroom_ || partsSheet_.has_value();
}

// True whenever modalActive is, and also for the views and messages that stop the shortcuts
// without counting as modal there.
bool AppModel::keysBlocked() const {
    return modalActive() || showMap_ || showCull_ || showSharedAlbums_ || showShortcuts_ || confirmDelete_ ||
           errorMessage_.has_value();
}

// ---- Departures -----------------------------------------------------------------------------------------------

void AppModel::recordDeparted(const QSet<QString>& ids) {
    // Runs first, while the undo history and the unsaved marks of the departing photos are still
    // in place.
    settleCheckpoints();
    departedIDs_ += ids;
    unsaved_ -= ids;
    staleThumbs_ -= ids;
    for (const QString& id : ids) {
        // A save still waiting for a departed photo is called off, so the scheduler won't ask for
        // it later.
        saveScheduler_->cancel(id);
        undoStacks_.remove(id);
        redoStacks_.remove(id);
    }
    batchUndo_.prune(ids);
}

// ---- Background work ---------------------------------------------------------------------------------------

void AppModel::writeCatalog(std::function<void(Catalog&)> write, const QString& failure,
                            std::function<void()> then) {
    // Without a catalog the write is skipped, but the follow-up still runs, and at once, before
    // this call returns. Callers can't count on it coming later.
    if (!catalog_) {
        if (then) then();
        return;
    }
    inBackground(
        writerPool_,
        [catalog = catalog_, write = std::move(write)] {
            write(*catalog);
            return true;
        },
        [this, failure, then = std::move(then)](const Outcome<bool>& outcome) {
            // An empty failure text keeps a failed write silent. The follow-up runs after a
            // failure too, so it can't take the write as done.
            if (!outcome.ok() && !failure.isEmpty()) setErrorMessage(failure + outcome.error);
            if (then) then();
        });
}

void AppModel::workCameBack() {
    // Each piece of background work must be counted once when it starts and come back here once,
    // or the settled signal comes too early or not at all.
    if (--pendingWork_ == 0) Q_EMIT workSettled();
}

std::vector<std::optional<bool>> AppModel::probe(const QStringList& paths) const {
    return PathProbe::check(paths, existenceTimeoutMs_, existenceCheck_);
}

std::vector<bool> AppModel::existing(const QStringList& paths) const {
    std::vector<bool> result;
    // A path with no answer counts as missing. Callers that need to tell "no" from "unknown"
    // should use probe instead.
    for (const auto& answer : probe(paths)) result.push_back(answer.value_or(false));
    return result;
}

bool AppModel::exists(const QString& path) const { return existing({path}).front(); }

} // namespace lumivale
