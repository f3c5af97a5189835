#pragma once

#include "catalog/Catalog.h"
#include "catalog/Photo.h"
#include "catalog/PhotoAnalysis.h"
#include "catalog/PhotoCollection.h"
#include "catalog/Preset.h"
#include "catalog/RelocationMatch.h"
#include "model/Alert.h"
#include "model/FolderRow.h"
#include "model/HistoryStack.h"
#include "model/LibraryScope.h"
#include "model/Outcome.h"
#include "model/PartsSheetMode.h"
#include "model/PhotoFilter.h"
#include "model/RecipeKeyPath.h"
#include "model/SortKey.h"
#include "model/WorkerPriority.h"
#include "recipe/BatchUndo.h"
#include "recipe/EditRecipe.h"
#include "recipe/RecipePart.h"
#include "recipe/Snapshot.h"
#include "support/PathProbe.h"

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QMutex>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtConcurrent/QtConcurrentRun>

namespace lumivale {

class Dialogs;
class SaveScheduler;
class Settings;
class ThumbnailSource;
class Trash;
class VolumeWatch;

// The app's one model object: the library as the user sees it (scope, loaded photos, the visible list,
// selection, marks, sidebar, collections, virtual copies, Trash, offline folders, relocation) and, with
// the editing half, each photo's recipe. Every observed property notifies only when its value changes;
// the hooked ones (selectedID, mode, sortKey, sortAscending, sidebarShown, stacksOn, hideRejected) run
// their hook on every assignment. Lives on the UI thread; slow reads run on its two thread pools and come
// back to the UI thread, where only the newest result of a kind is put in place.
class AppModel : public QObject {
    Q_OBJECT

    // Library contents and scope
    Q_PROPERTY(QList<lumivale::Photo> photos READ photos NOTIFY photosChanged)
    Q_PROPERTY(QHash<QString, lumivale::EditRecipe> recipes READ recipes NOTIFY recipesChanged)
    Q_PROPERTY(lumivale::LibraryScope scope READ scope NOTIFY scopeChanged)
    Q_PROPERTY(std::optional<QString> folderURL READ folderURL NOTIFY folderURLChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(qint64 totalPhotos READ totalPhotos NOTIFY totalPhotosChanged)
    Q_PROPERTY(QList<lumivale::FolderRow> folderRows READ folderRows NOTIFY folderRowsChanged)
    Q_PROPERTY(QList<lumivale::PhotoCollection> collections READ collections NOTIFY collectionsChanged)
    Q_PROPERTY(std::optional<QStringList> pendingCollectionIDs READ pendingCollectionIDs WRITE setPendingCollectionIDs NOTIFY pendingCollectionIDsChanged)
    Q_PROPERTY(QSet<QString> offlineFolders READ offlineFolders NOTIFY offlineFoldersChanged)
    // Focus, selection and screen
    Q_PROPERTY(std::optional<QString> selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(QSet<QString> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(lumivale::PhotoFilter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QStringList compareIDs READ compareIDs WRITE setCompareIDs NOTIFY compareIDsChanged)
    Q_PROPERTY(QSet<QString> openStacks READ openStacks NOTIFY openStacksChanged)
    Q_PROPERTY(QHash<QString, QString> stackLeader READ stackLeader NOTIFY stackLeaderChanged)
    Q_PROPERTY(QHash<QString, qint64> stackSize READ stackSize NOTIFY stackSizeChanged)
    // Sheets, dialogs and messages
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showExport READ showExport WRITE setShowExport NOTIFY showExportChanged)
    Q_PROPERTY(bool showSavePreset READ showSavePreset WRITE setShowSavePreset NOTIFY showSavePresetChanged)
    Q_PROPERTY(std::optional<lumivale::PartsSheetMode> partsSheet READ partsSheet WRITE setPartsSheet NOTIFY partsSheetChanged)
    Q_PROPERTY(bool showShare READ showShare WRITE setShowShare NOTIFY showShareChanged)
    Q_PROPERTY(bool showShortcuts READ showShortcuts WRITE setShowShortcuts NOTIFY showShortcutsChanged)
    Q_PROPERTY(bool showSharedAlbums READ showSharedAlbums WRITE setShowSharedAlbums NOTIFY showSharedAlbumsChanged)
    Q_PROPERTY(bool showCull READ showCull WRITE setShowCull NOTIFY showCullChanged)
    Q_PROPERTY(bool showLightroom READ showLightroom WRITE setShowLightroom NOTIFY showLightroomChanged)
    Q_PROPERTY(bool showCardImport READ showCardImport WRITE setShowCardImport NOTIFY showCardImportChanged)
    Q_PROPERTY(bool showMap READ showMap WRITE setShowMap NOTIFY showMapChanged)
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(bool typingInPanel READ typingInPanel WRITE setTypingInPanel NOTIFY typingInPanelChanged)
    // Busy state and culling results
    Q_PROPERTY(std::optional<QString> merging READ merging NOTIFY mergingChanged)
    Q_PROPERTY(bool relocating READ relocating NOTIFY relocatingChanged)
    Q_PROPERTY(qint64 autoBusy READ autoBusy NOTIFY autoBusyChanged)
    Q_PROPERTY(qint64 analysisDone READ analysisDone NOTIFY analysisDoneChanged)
    Q_PROPERTY(qint64 analysisTotal READ analysisTotal NOTIFY analysisTotalChanged)
    Q_PROPERTY(QList<QList<lumivale::Photo>> cullGroups READ cullGroups NOTIFY cullGroupsChanged)
    Q_PROPERTY(QSet<QString> similarIDs READ similarIDs NOTIFY similarIDsChanged)
    Q_PROPERTY(QSet<QString> bestIDs READ bestIDs NOTIFY bestIDsChanged)
    Q_PROPERTY(QSet<QString> blinkIDs READ blinkIDs NOTIFY blinkIDsChanged)
    Q_PROPERTY(QSet<QString> softIDs READ softIDs NOTIFY softIDsChanged)
    Q_PROPERTY(QHash<QString, qint64> lastCullUndo READ lastCullUndo NOTIFY lastCullUndoChanged)
    // Editing state
    Q_PROPERTY(QList<lumivale::Preset> presets READ presets WRITE setPresets NOTIFY presetsChanged)
    Q_PROPERTY(std::optional<lumivale::EditRecipe> copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(qint64 historyVersion READ historyVersion NOTIFY historyVersionChanged)
    Q_PROPERTY(QHash<QString, qint64> thumbVersion READ thumbVersion NOTIFY thumbVersionChanged)
    Q_PROPERTY(std::optional<double> cropFrameAspect READ cropFrameAspect WRITE setCropFrameAspect NOTIFY cropFrameAspectChanged)
    Q_PROPERTY(std::optional<double> cropPhotoAspect READ cropPhotoAspect WRITE setCropPhotoAspect NOTIFY cropPhotoAspectChanged)
    // Preferences
    Q_PROPERTY(lumivale::SortKey sortKey READ sortKey WRITE setSortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged)
    Q_PROPERTY(bool sidebarShown READ sidebarShown WRITE setSidebarShown NOTIFY sidebarShownChanged)
    Q_PROPERTY(bool stacksOn READ stacksOn WRITE setStacksOn NOTIFY stacksOnChanged)
    Q_PROPERTY(bool hideRejected READ hideRejected WRITE setHideRejected NOTIFY hideRejectedChanged)
    Q_PROPERTY(double thumbSize READ thumbSize WRITE setThumbSize NOTIFY thumbSizeChanged)
    // Computed
    Q_PROPERTY(bool modalActive READ modalActive NOTIFY modalActiveChanged)
    Q_PROPERTY(QList<lumivale::Photo> visiblePhotos READ visiblePhotos NOTIFY visiblePhotosChanged)
    Q_PROPERTY(QList<lumivale::Photo> targetPhotos READ targetPhotos NOTIFY targetPhotosChanged)
    Q_PROPERTY(qint64 rejectedCount READ rejectedCount NOTIFY rejectedCountChanged)
    Q_PROPERTY(QString deletionLabel READ deletionLabel NOTIFY targetPhotosChanged)
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY scopeTitleChanged)
    Q_PROPERTY(std::optional<QString> offlineNotice READ offlineNotice NOTIFY offlineNoticeChanged)
    Q_PROPERTY(QStringList missingFolders READ missingFolders NOTIFY missingFoldersChanged)

public:
    enum class Mode { library, edit, compare };
    Q_ENUM(Mode)

    // What a merge hands back: the written file and, for an HDR, the recipe it proposes.
    struct MergeResult {
        QString path;
        std::optional<EditRecipe> recipe;
    };
    // Denoises one photo file (path, progress 0..1 called on the worker, exposure in stops) and stores the
    // result; throws when it fails. One job's photos go through one such function, one after another.
    using DenoisePhoto = std::function<void(const QString& path, const std::function<void(double)>& progress, double exposure)>;

    // The platform services the model uses; each one left empty gets the real one.
    struct Environment {
        std::shared_ptr<Settings> settings;
        std::shared_ptr<Dialogs> dialogs;
        std::shared_ptr<Trash> trash;
        std::shared_ptr<VolumeWatch> volumeWatch;
        std::shared_ptr<SaveScheduler> saveScheduler;     // default: a precise timer per photo
        std::shared_ptr<ThumbnailSource> thumbnailSource; // default: the thumbnail files and the renderer
        // The automatic light and colour of a photo from a start recipe; none when the photo cannot be read.
        // Runs on a worker. Default: the photo's file opened and measured.
        std::function<std::optional<EditRecipe>(const Photo& photo, const EditRecipe& start)> autoAdjust;
        // The culling analysis of the file at a path, read at most 1024 pixels large; none when it cannot be
        // read. Runs on a worker, several at once. Default: PhotoAnalyzer::analyzeFile.
        std::function<std::optional<PhotoAnalysis>(const QString& path)> analyzePhoto;
        // Merges files in order into a new photo (an HDR or a panorama); throws the failure. Runs on a
        // worker. Default: the library's merges.
        std::function<MergeResult(const QStringList& paths, bool panorama)> merge;
        // Hands a bitmap to the printing system with the job's title; the shell installs the real one.
        // Without it nothing is printed.
        std::function<void(const QImage& image, const QString& title)> print;
        // AI Denoise: where its model file is (none when missing; default: "Denoiser.onnx" among the app's
        // resources), how a job loads it (on a worker; throws when it does not load; default: AIDenoiser),
        // and the folder of denoised entries the start-up sweep tidies (default: DenoisedCache::folder())
        // with the most disk its entries may take (default: DenoisedCache::sizeCap).
        std::function<std::optional<QString>()> denoiserModel;
        std::function<DenoisePhoto(const QString& modelPath)> loadDenoiser;
        std::optional<QString> denoisedFolder;
        std::optional<qint64> denoisedCap;
        std::optional<QString> catalogPath;    // default: Catalog::defaultURL()
        std::optional<QStringList> volumePrefixes; // default: VolumeNames::defaultPrefixes()
        PathProbe::Check existenceCheck;       // default: PathProbe::exists
        int existenceTimeoutMs = 200;          // the most one call's existence checks may hold the UI thread
        int quitThumbnailsMs = 1500;           // how long the quit may spend rendering stale thumbnails
        // The most photos of a background result (places, analysis) put in place in one turn of the event
        // loop, each slice one change; and the most undo checkpoints of a change to many photos.
        qsizetype resultSlice = 2000;
        bool dailyBackup = true;
    };

    // The app's model, with the real services.
    AppModel();
    explicit AppModel(Environment environment, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- Observed properties ---------------------------------------------------------------------------
    const QList<Photo>& photos() const { return photos_; }
    // Every recipe in memory as values (a copy of each: for sheets that take them along, not for loops).
    QHash<QString, EditRecipe> recipes() const;
    // The recipes of those photos that have one, as values.
    QHash<QString, EditRecipe> recipesOf(const QList<Photo>& photos) const;
    const LibraryScope& scope() const { return scope_; }
    const std::optional<QString>& folderURL() const { return folderURL_; }
    bool isScanning() const { return isScanning_; }
    qint64 totalPhotos() const { return totalPhotos_; }
    const QList<FolderRow>& folderRows() const { return folderRows_; }
    const QList<PhotoCollection>& collections() const { return collections_; }
    const std::optional<QStringList>& pendingCollectionIDs() const { return pendingCollectionIDs_; }
    void setPendingCollectionIDs(const std::optional<QStringList>& ids);
    const QSet<QString>& offlineFolders() const { return offlineFolders_; }

    const std::optional<QString>& selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QString>& id);
    const QSet<QString>& selection() const { return selection_; }
    void setSelection(const QSet<QString>& selection);
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const PhotoFilter& filter() const { return filter_; }
    // Stores the filter; a different one notifies and keeps the selection inside the new visible list.
    void setFilter(const PhotoFilter& filter);
    const QStringList& compareIDs() const { return compareIDs_; }
    void setCompareIDs(const QStringList& ids);
    const QSet<QString>& openStacks() const { return openStacks_; }
    const QHash<QString, QString>& stackLeader() const { return stackLeader_; }
    const QHash<QString, qint64>& stackSize() const { return stackSize_; }

    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::optional<QString>& message);
    bool showExport() const { return showExport_; }
    void setShowExport(bool on);
    bool showSavePreset() const { return showSavePreset_; }
    void setShowSavePreset(bool on);
    const std::optional<PartsSheetMode>& partsSheet() const { return partsSheet_; }
    void setPartsSheet(const std::optional<PartsSheetMode>& sheet);
    bool showShare() const { return showShare_; }
    void setShowShare(bool on);
    bool showShortcuts() const { return showShortcuts_; }
    void setShowShortcuts(bool on);
    bool showSharedAlbums() const { return showSharedAlbums_; }
    void setShowSharedAlbums(bool on);
    bool showCull() const { return showCull_; }
    void setShowCull(bool on);
    bool showLightroom() const { return showLightroom_; }
    void setShowLightroom(bool on);
    bool showCardImport() const { return showCardImport_; }
    void setShowCardImport(bool on);
    bool showMap() const { return showMap_; }
    void setShowMap(bool on);
    bool confirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool on);
    bool typingInPanel() const { return typingInPanel_; }
    void setTypingInPanel(bool on);

    const std::optional<QString>& merging() const { return merging_; }
    bool relocating() const { return relocating_; }
    qint64 autoBusy() const { return autoBusy_; }
    qint64 analysisDone() const { return analysisDone_; }
    qint64 analysisTotal() const { return analysisTotal_; }
    const QList<QList<Photo>>& cullGroups() const { return cullGroups_; }
    const QSet<QString>& similarIDs() const { return similarIDs_; }
    const QSet<QString>& bestIDs() const { return bestIDs_; }
    const QSet<QString>& blinkIDs() const { return blinkIDs_; }
    const QSet<QString>& softIDs() const { return softIDs_; }
    const QHash<QString, qint64>& lastCullUndo() const { return lastCullUndo_; }

    const QList<Preset>& presets() const { return presets_; }
    void setPresets(const QList<Preset>& presets);
    const std::optional<EditRecipe>& copied() const { return copied_; }
    qint64 historyVersion() const { return historyVersion_; }
    const QHash<QString, qint64>& thumbVersion() const { return thumbVersion_; }
    const std::optional<double>& cropFrameAspect() const { return cropFrameAspect_; }
    void setCropFrameAspect(const std::optional<double>& aspect);
    const std::optional<double>& cropPhotoAspect() const { return cropPhotoAspect_; }
    void setCropPhotoAspect(const std::optional<double>& aspect);

    SortKey sortKey() const { return sortKey_; }
    void setSortKey(SortKey key);
    bool sortAscending() const { return sortAscending_; }
    void setSortAscending(bool ascending);
    bool sidebarShown() const { return sidebarShown_; }
    void setSidebarShown(bool shown);
    bool stacksOn() const { return stacksOn_; }
    void setStacksOn(bool on);
    bool hideRejected() const { return hideRejected_; }
    void setHideRejected(bool on);
    double thumbSize() const { return thumbSize_; }
    void setThumbSize(double size);

    // ---- Not observed ---------------------------------------------------------------------------------
    // The open catalog; null when it could not be opened (every catalog step is then skipped).
    Catalog* catalog() const { return catalog_.get(); }
    // The panels and alerts the model shows; sheets ask through the same ones.
    const std::shared_ptr<Dialogs>& dialogs() const { return dialogs_; }
    const std::optional<QString>& pendingSelectionPath() const { return pendingSelectionPath_; }
    // The path of a photo to focus after the next scan finishes (a merge's result).
    void setPendingSelectionPath(const std::optional<QString>& path) { pendingSelectionPath_ = path; }
    // Thumbnails by photo id, 8-bit images: at most 800, and at most 200 MB of them (cost in 256 KB units).
    QCache<QString, QImage>& thumbCache() { return thumbCache_; }
    const QSet<QString>& unsaved() const { return unsaved_; }
    const QSet<QString>& staleThumbs() const { return staleThumbs_; }
    // Ids of photos that left the catalog while the app runs (trashed, forgotten, deleted copies, merged by
    // a relocation): nothing may be written for them any more.
    const QSet<QString>& departedIDs() const { return departedIDs_; }
    Settings& settings() const { return *settings_; }
    // Background reads of the model that have not come back yet.
    int pendingWork() const { return pendingWork_; }

    // ---- Screens ----------------------------------------------------------------------------------------
    // A sheet or field that takes the keyboard is up.
    bool modalActive() const;
    // Any sheet or alert of the model is up, or a field has the keyboard: what modalActive counts plus the
    // sheets and alerts it leaves out (map, cull, shared albums, shortcuts, delete, error). The screens'
    // single-key commands check this, so no key reaches the library behind a sheet.
    bool keysBlocked() const;

    // ---- Scopes -------------------------------------------------------------------------------------------
    // Opens a folder: scans it when it is reachable, shows the catalog's rows of it when it is not.
    void openFolder(const QString& path);
    // Shows the folder panel and opens the chosen folder, which lists its removed files again.
    void chooseFolder();
    void loadScope(const LibraryScope& scope);
    // Puts a loaded list of photos in place.
    void applyLoaded(QList<Photo> photos, QHash<QString, EditRecipe> recipes);
    // Shows the current scope again after the catalog changed underneath (a Lightroom import).
    void reloadLibrary();
    QString scopeTitle() const;

    // ---- Visible list ----------------------------------------------------------------------------------------
    // The grid's list: the filtered photos with closed stacks collapsed to their leaders. A new list each
    // call (the loaded list itself when every photo shows): views read rows through visibleAt instead, so
    // that no list they keep stands in the way of a change to the loaded photos.
    QList<Photo> visiblePhotos() const;
    // The photos that pass the filter and the hiding of rejected photos, before stacks collapse.
    QList<Photo> filteredPhotos() const;
    // The visible list as positions in photos(), rising.
    const std::vector<qsizetype>& visiblePositions() const;
    qsizetype visibleCount() const { return qsizetype(visiblePositions().size()); }
    // The photo at a row of the visible list (0 <= row < visibleCount()).
    const Photo& visibleAt(qsizetype row) const { return photos_[visiblePositions()[size_t(row)]]; }
    // The photo's row in the visible list; -1 when it is not shown.
    qsizetype visibleRow(const QString& id) const;
    bool matchesFilter(const Photo& photo, bool hideRejectedPhotos) const;
    // The photo has a recipe that changes how it looks.
    bool isEdited(const Photo& photo) const;
    void toggleStack(const QString& leaderID);
    // Rejected photos among all loaded ones.
    qint64 rejectedCount() const;
    // Whether a goes before b in the current sort order; ties go by the order the photos were loaded in.
    bool compareByKey(const Photo& a, const Photo& b, bool ascending) const;
    // Sorts photos by sortKey and sortAscending.
    void sortPhotos();

    // ---- Selection, targets and marks ------------------------------------------------------------------
    void pruneSelection();
    // A click on a photo in the grid; Ctrl adds or removes it, Shift selects a range from the focus.
    void select(const Photo& photo, Qt::KeyboardModifiers modifiers);
    void selectAll();
    void compareSelected();
    void openInEditor(const Photo& photo);
    // What a command acts on: the selected visible photos in the library, else the focused photo. A new
    // list each call, as visiblePhotos.
    QList<Photo> targetPhotos() const;
    // The same as positions in photos(), in the visible list's order.
    const std::vector<qsizetype>& targetPositions() const;
    qsizetype targetCount() const { return qsizetype(targetPositions().size()); }
    // The focused photo among the loaded ones.
    std::optional<Photo> selectedPhoto() const;
    void setRating(qint64 stars);
    void setFlag(qint64 flag);
    void setColorLabel(const std::optional<QString>& label);
    void setRatingAndAdvance(qint64 stars);
    void setFlagAndAdvance(qint64 flag);
    QString deletionLabel() const;

    // ---- Places --------------------------------------------------------------------------------------------
    void showPlace(const QStringList& ids);
    // Reads the GPS position of every loaded photo not yet checked, in the background.
    void lookUpLocations();

    // ---- Virtual copies --------------------------------------------------------------------------------
    void makeVirtualCopy();
    void deleteVirtualCopy();

    // ---- Sidebar and collections ---------------------------------------------------------------------------
    // Reads the roots, folder counts and collections in the background; then (also without a catalog)
    // runs `then`, if given.
    void refreshSidebar(std::function<void()> then = {});
    void createCollection(const QString& name, const QStringList& photoIDs);
    // Adds the photos to the collection in the background, then reads the sidebar again.
    void addToCollection(const QStringList& photoIDs, const QString& collectionID);
    void renameCollection(const QString& id, const QString& name);
    void deleteCollection(const QString& id);
    void removeFromCollection();

    // ---- Trash and removing folders ----------------------------------------------------------------------
    void moveToTrash(bool trashFiles);
    void removeFolder(const QString& path);

    // ---- Offline folders -----------------------------------------------------------------------------------
    void updateOfflineFolders();
    std::optional<QString> offlineNotice() const;
    // Where unreachable folders are, as a phrase: on a card or drive by name, or a folder that can't be found.
    QString offlineReason(const QSet<QString>& folders) const;
    static QString offlineReason(const QSet<QString>& folders, const QStringList& volumePrefixes);

    // ---- Folder relocation ---------------------------------------------------------------------------------
    QStringList missingFolders() const;
    static QString rootContaining(const QString& path, const QStringList& roots);
    void locateFolder(const QString& path);
    // The confirmation alert; true to go ahead.
    bool confirmRelocation(const RelocationMatch& match, const QString& name, const QString& chosenPath);
    // The alert confirmRelocation shows.
    static Alert relocationAlert(const RelocationMatch& match, const QString& name, const QString& chosenPath);
    void adoptRelocation(const QString& oldPath, const QString& chosenPath);

    // Runs work on the user-initiated pool, then then(outcome) on the UI thread while the model lives; for
    // sheets whose work must end even after they closed.
    template <class Work, class Then>
    void runForUser(Work work, Then then) { inBackground(userPool_, std::move(work), std::move(then)); }
    // The same on the low-priority utility pool, for work nobody waits for (opening photos in advance).
    template <class Work, class Then>
    void runForUtility(Work work, Then then) { inBackground(utilityPool_, std::move(work), std::move(then)); }
    // The same on one thread of the lowest priority, a job at a time in the order given, for work done ahead
    // of the user (opening the photos next to the shown one): it gets the cores nothing else wants.
    template <class Work, class Then>
    void runAhead(Work work, Then then) {
        inBackground(
            aheadPool_,
            [work = std::move(work)] {
                WorkerPriority::lowerThisThread(WorkerPriority::aheadNice);
                return work();
            },
            std::move(then));
    }

    // ---- Editing: recipes and saving ------------------------------------------------------------------------
    // The focused photo's recipe (the default one without a focus or a stored recipe).
    EditRecipe currentRecipe() const;
    // Stores the recipe for the focused photo; nothing without a focus.
    void setCurrentRecipe(const EditRecipe& recipe);
    // The photo's recipe in memory, or the default recipe.
    const EditRecipe& recipe(const QString& id) const;
    // The one road of every edit: stores a changed recipe, marks its thumbnail stale and schedules its save.
    // Takes no undo step. Ignored while a relocation runs and for photos that left the catalog.
    void setRecipe(const EditRecipe& recipe, const QString& id);
    // A one-shot change of the focused photo as one undo step. The new recipe is built first: a change that
    // changes nothing takes no checkpoint (redo is kept) and stores nothing. False when nothing was stored.
    bool changeRecipe(const std::function<void(EditRecipe&)>& change);
    double recipeValue(RecipeKeyPath path) const;
    // A slider's write: to the gesture's photo (nothing once the gesture lost it).
    void setRecipeValue(double value, RecipeKeyPath path);
    // Hands the photo's recipe, history and (when asked for) sidecar to the writer now, if it has unsaved
    // changes. The writer is one thread that writes in the order of the saves; a failed write puts the photo
    // back among the unsaved ones and alerts once.
    void saveNow(const QString& id);
    // Returns once every save handed to the writer is written.
    void waitForSaves();
    // Writes every unsaved photo now, after the saves handed to the writer.
    void flushUnsaved();

    // ---- Editing: undo, redo and history -------------------------------------------------------------------
    struct HistoryEntry {
        QString label;
        std::shared_ptr<const EditRecipe> recipe; // never null; shared with the undo state where it can be
        bool operator==(const HistoryEntry& other) const {
            return label == other.label && *recipe == *other.recipe;
        }
    };
    // At most this many earlier states per photo; the last storedHistory of them are saved with the recipe.
    static constexpr size_t undoLimit = 200;
    static constexpr int storedHistory = 40;
    // The untouched recipe, one state shared by every photo without one of its own.
    static const std::shared_ptr<const EditRecipe>& defaultRecipeState();
    // Reads the photo's stored history, once per run.
    void loadHistory(const QString& id);
    // The same for many photos, in one read.
    void loadHistories(const QList<QString>& ids);
    // A checkpoint before changing the photo as one undo step.
    void pushUndo(const QString& id);
    // A gesture (a drag, a stroke, a typed or stepped value) begins on the focused photo with its undo step
    // there. A change of focus ends it on that photo, as a release would: gestureCut fires first, while the
    // photo is still focused, and whatever the gesture writes after it goes nowhere.
    void beginGesture();
    // The gesture's drag was let go: the edit screen shows its last change in full at once instead of
    // waiting for the changes to rest.
    void endGesture();
    // Where a gesture's writes go: the focused photo, none once the gesture lost it.
    std::optional<QString> gesturePhoto() const;
    void undoEdit();
    void redoEdit();
    // Puts one side of a multi-photo change into effect on the loaded photos.
    void applyHistoryStep(const QHash<QString, EditRecipe>& recipes);
    void applyHistoryStates(const RecipeStates& recipes);
    // The focused photo's history for the history panel, oldest first, starting with "Opened".
    QList<HistoryEntry> historyEntries();
    const BatchUndo& batchUndo() const { return batchUndo_; }
    std::vector<EditRecipe> undoStack(const QString& id) const { return HistoryStack(undoStacks_.value(id)).recipes(); }
    std::vector<EditRecipe> redoStack(const QString& id) const { return redoStacks_.value(id); }

    // ---- Editing: copy, paste, sync and presets ----------------------------------------------------------------
    void copySettings();
    // target with the source's settings put in: the given parts, or every adjustment when none are given.
    static EditRecipe recipeWithParts(const EditRecipe& target, const std::optional<RecipeParts>& parts,
                                      const EditRecipe& source);
    // One transform on each photo's recipe, as one multi-photo edit that Undo reverses on all of them. The
    // transform may run on several threads at once, and once for photos that share a recipe state: it reads
    // nothing but the recipe it is given and what it holds itself.
    void editPhotos(const QList<Photo>& photos, const std::function<EditRecipe(const EditRecipe&)>& transform);
    void applyPartToSelection(const QList<Photo>& photos, const std::optional<RecipeParts>& parts,
                              const EditRecipe& source);
    void applyPartsToPhotos(const QList<Photo>& photos, const RecipeParts& parts, const EditRecipe& source);
    bool canSync() const;
    void syncSettings(const RecipeParts& parts);
    void savePreset(const QString& name, const std::optional<RecipeParts>& parts);

    // ---- Editing: keywords, versions and recipe commands ---------------------------------------------------
    // Stores the typed keywords on the target photos (in the edit screen, the focused photo).
    void saveKeywords(const QString& text);
    // The same for the loaded photos with these ids; an id no longer loaded is skipped.
    void saveKeywords(const QStringList& ids, const QString& text);
    // The keywords of the loaded photos, most used first, then in code-point order. Kept until the photos or
    // their keywords change.
    const QStringList& keywordCounts() const;
    void saveVersion();
    void restoreVersion(const Snapshot& snapshot);
    void deleteVersion(const QString& id);
    // Jumps to a state of the history, keeping the saved versions.
    void replaceRecipe(const EditRecipe& recipe);
    void resetAll();
    // Turns the crop on its side.
    void applyCropAspect();

    // ---- Editing: thumbnails -------------------------------------------------------------------------------------
    // Renders the photo's thumbnail again from its current recipe, in the background.
    void refreshThumbnail(const QString& id);
    // At quit: renders the stale thumbnails (the focused photo's first) while the quit's time for them
    // lasts, on the UI thread, and removes the edited renderings of the rest, so that the next start
    // renders them instead of showing a picture older than the recipe.
    void finishThumbnailsAtQuit();
    // The image for a grid or filmstrip cell: from memory, a render of an edited photo, or the stored files.
    QFuture<std::optional<QImage>> thumbnail(const Photo& photo);
    // The RAW photos whose RAW data can't be read, so they show the picture saved inside the file. A RAW's
    // file is looked at in the background the first time its thumbnail is asked for.
    const QSet<QString>& rawUnreadable() const { return rawUnreadable_; }

    // ---- Jobs (completed by the batch-job code) ---------------------------------------------------------------
    // Gives the target photos their automatic light and colour (only the field of path, when given), one
    // photo at a time in the background. Nothing while an Auto job runs.
    void runAutoOnSelection(std::optional<RecipeKeyPath> path = std::nullopt);
    // Restarts the analysis of the loaded photos: the GPS look-up, then every unanalysed photo outside
    // offline folders, six at a time in the background, storing each batch and rebuilding the culling
    // results every 30 photos and at the end. Needs a catalog.
    void startAnalysis();
    // The look-alike sets, best shots, stacks, closed-eyes and soft photos, from the stored analysis: read
    // in the background and put in place when no newer build started meanwhile.
    void buildCullGroups();
    // While a build on a worker reads the loaded list, background results wait for it, so that writing
    // them does not copy the whole list: then runs once no build reads it. False (and nothing kept) when
    // none does.
    bool afterCullRead(std::function<void()> then);
    struct CullResults {
        QList<QList<Photo>> groups;
        QSet<QString> similar, best, blink, soft;
        QHash<QString, QString> leader; // each stacked photo's leader
        QHash<QString, qint64> size;    // each leader's stack size
    };
    // The same of a list of photos, at once; any thread.
    static CullResults cullResultsOf(const QList<Photo>& photos);
    // Gives the unflagged photos among ids the flag, remembering them for undoCull; the user's own
    // picks and rejects are left alone.
    void applyCull(const QSet<QString>& ids, qint64 flag);
    // Puts back the flags the last applied cull changed.
    void undoCull();
    // Merges the target photos (virtual copies left out, at least two) into one new photo beside them, in
    // the background, then opens a folder that shows and focuses it. Nothing while a job runs.
    void mergeSelection(bool panorama);
    // The merge itself, with the real library merges; any thread.
    static MergeResult mergeTask(const QStringList& paths, bool panorama);
    // Renders the focused photo with its edits in the background and hands it to the print seam.
    void printSelected();
    // The print bitmap of a photo: its full render, at most 6000 pixels on the longer side, 8-bit sRGB; none
    // when the file cannot be opened or rendered. Any thread.
    static std::optional<QImage> renderForPrint(const QString& path, const EditRecipe& recipe);
    // AI Denoise of the target photos (else the focused one), one photo at a time in the background; each
    // finished photo's recipe switches to the denoised picture. Nothing while a batch job runs.
    void denoiseSelection();
    // Switches the focused photo back from the denoised picture, as one undo step; the entry stays.
    void removeDenoise();
    // Deletes the denoised entries no catalog photo maps to, and above the size cap the least recently
    // used ones no recipe uses, on the utility pool. Called once after start-up; nothing without a catalog.
    void sweepDenoisedCache();

    // ---- Filled by the batch jobs (each notifies only on a change) ----------------------------------------
    // The status text of a running job; AI Denoise, merges and relocation refuse to start while it is set.
    void setMerging(const std::optional<QString>& status);
    void setAutoBusy(qint64 runs);
    // The look-alike stacks: each stacked photo's leader, and each leader's stack size.
    void setStacks(const QHash<QString, QString>& leader, const QHash<QString, qint64>& size);
    void setCullResults(const QList<QList<Photo>>& groups, const QSet<QString>& similar, const QSet<QString>& best,
                        const QSet<QString>& blink, const QSet<QString>& soft);

Q_SIGNALS:
    void photosChanged();
    void recipesChanged();
    // Fields of these loaded photos changed in place: the list keeps its members and order. One change of
    // many photos fires it once, before photosChanged, so a view can update only their rows.
    void photosUpdated(const QSet<QString>& ids);
    // These photos' recipes changed; once per change however many, before recipesChanged.
    void recipesUpdated(const QSet<QString>& ids);
    void scopeChanged();
    void folderURLChanged();
    void isScanningChanged();
    void totalPhotosChanged();
    void folderRowsChanged();
    void collectionsChanged();
    void pendingCollectionIDsChanged();
    void offlineFoldersChanged();
    void selectedIDChanged();
    void selectionChanged();
    void modeChanged();
    void filterChanged();
    void compareIDsChanged();
    void openStacksChanged();
    void stackLeaderChanged();
    void stackSizeChanged();
    void errorMessageChanged();
    void showExportChanged();
    void showSavePresetChanged();
    void partsSheetChanged();
    void showShareChanged();
    void showShortcutsChanged();
    void showSharedAlbumsChanged();
    void showCullChanged();
    void showLightroomChanged();
    void showCardImportChanged();
    void showMapChanged();
    void confirmDeleteChanged();
    void typingInPanelChanged();
    void mergingChanged();
    void relocatingChanged();
    void autoBusyChanged();
    void analysisDoneChanged();
    void analysisTotalChanged();
    void cullGroupsChanged();
    void similarIDsChanged();
    void bestIDsChanged();
    void blinkIDsChanged();
    void softIDsChanged();
    void lastCullUndoChanged();
    void presetsChanged();
    void copiedChanged();
    void historyVersionChanged();
    void thumbVersionChanged();
    void rawUnreadableChanged();
    void cropFrameAspectChanged();
    void cropPhotoAspectChanged();
    void sortKeyChanged();
    void sortAscendingChanged();
    void sidebarShownChanged();
    void stacksOnChanged();
    void hideRejectedChanged();
    void thumbSizeChanged();
    // Computed values: fired by each of their dependencies.
    void modalActiveChanged();
    void visiblePhotosChanged();
    void targetPhotosChanged();
    void rejectedCountChanged();
    void scopeTitleChanged();
    void offlineNoticeChanged();
    void missingFoldersChanged();
    // Every background read has come back (pendingWork() is 0).
    void workSettled();
    // The focus is about to leave the photo of an open gesture: the views end their drags now.
    void gestureCut();
    // A drag of the panel was let go (endGesture).
    void gestureEnded();

private:
    using Signal = void (AppModel::*)();

    // Stores value and fires signal when it differs; true when it did.
    template <class T>
    bool assign(T& member, const T& value, Signal signal) {
        if (member == value) return false;
        member = value;
        (this->*signal)();
        return true;
    }

    // ---- Internal setters of observed state --------------------------------------------------------------
    void setPhotosList(QList<Photo> photos, bool newLoad);
    // Fields of the photos at these positions of photos_ changed in place: one notification for all.
    void photoRecordsChanged(const std::vector<qsizetype>& indices);
    // The photos one change changed: their places in photos_ and the list as it stands then (shared, not
    // copied), from which the catalog's writer takes them off the UI thread; or, for changes that come in
    // slices one after another, copies of the changed photos alone, so that no writer still holding the
    // list makes the next slice copy all of it.
    struct ChangedPhotos {
        std::vector<qsizetype> at;
        QList<Photo> list;
        bool copied = false; // list holds the changed photos alone
        bool isEmpty() const { return at.empty(); }
        QList<Photo> photos() const;
    };
    // Runs change on every loaded photo whose id is among ids, as one change that observers hear of once.
    // change tells whether it changed the photo.
    ChangedPhotos changePhotos(const QSet<QString>& ids, const std::function<bool(Photo&)>& change,
                               bool copyNow = false);
    // The same for the photos at these positions of photos_ (rising).
    ChangedPhotos changePhotosAt(const std::vector<qsizetype>& positions, const std::function<bool(Photo&)>& change,
                                 bool copyNow = false);
    void setRecipes(QHash<QString, EditRecipe> recipes);
    void putRecipe(const QString& id, const EditRecipe& recipe);
    // Stores many recipes as one change: each changed one is marked stale and scheduled for saving, as
    // setRecipe does, and observers hear of them once. Gives the ids whose recipe changed.
    // allDiffer: the caller compared each recipe with the photo's own already.
    QSet<QString> putRecipes(const RecipeStates& recipes, bool allDiffer = false);
    // editPhotos on photos given by id.
    void editRecipes(const QList<QString>& ids, const std::function<EditRecipe(const EditRecipe&)>& transform);
    // The photo's recipe as its shared state (the shared default one without a recipe).
    std::shared_ptr<const EditRecipe> recipeState(const QString& id) const;
    // A checkpoint of each photo's current state (given) before a change replaces it, as one step of the
    // history counter.
    void pushUndos(RecipeStates current);
    // Puts the next `count` checkpoints waiting in checkpoints_ on their stacks.
    void pushCheckpoints(qsizetype count);
    // All of them, before a stack is read or changed.
    void settleCheckpoints();
    // The next part of them (resultSlice_), in its own turn of the event loop.
    void nextCheckpoints();
    // Renders the thumbnails of these photos again in the background, in slices; many of them a part at a
    // time (see thumbnailTurn).
    void refreshThumbnails(const QList<QString>& ids);
    void renderThumbnails(const QList<QString>& ids);
    // Hands out the next part of the queued renders.
    void nextThumbnails();
    // The most renders handed out in one turn of the event loop.
    static constexpr qsizetype thumbnailTurn = 2048;
    void removeRecipes(const QSet<QString>& ids);
    // Takes the photos with these ids out of photos_, keeping the order of the others.
    void removePhotos(const QSet<QString>& ids);
    // Inserts each photo right after the loaded photo whose id it is keyed by (at the end when that one
    // is not loaded), ranked after every other, as one change of the list.
    void insertPhotosAfter(const QList<std::pair<QString, Photo>>& placed);
    void setScope(const LibraryScope& scope);
    void setFolderURL(const std::optional<QString>& url);
    void setIsScanning(bool on);
    void setOfflineFolders(const QSet<QString>& folders);
    void setRelocating(bool on);
    void setSidebar(qint64 total, const QList<FolderRow>& rows, const QList<PhotoCollection>& collections);
    void setLastCullUndo(const QHash<QString, qint64>& undo);
    void setAnalysisCounts(qint64 done, qint64 total);

    // Marks the visible list and what derives from it as out of date and tells observers.
    void visibleListChanged();
    void selectionOrFocusChanged();
    void modalStateChanged();

    // ---- Start-up -----------------------------------------------------------------------------------------
    void readPreferences();
    void openCatalog(const QString& path);
    void startBackup();
    void restoreLastScope();

    // ---- Scopes -----------------------------------------------------------------------------------------------
    void startScan(const QString& path, quint64 generation);
    void readScope(const std::optional<QString>& folder, const std::optional<QString>& collection, quint64 generation,
                   bool reportFailure);
    // A list read on a worker and put in the sort order there, so that a large folder's sort does not hold
    // the UI thread: the photos, their recipes, each photo's place in the order it was read in, and the
    // order it was sorted for.
    struct SortedLoad {
        PhotosAndRecipes read;
        QHash<QString, qint64> ranks;
        SortKey key = SortKey::captured;
        bool ascending = true;
    };
    // Any thread.
    static SortedLoad sortForLoad(PhotosAndRecipes read, SortKey key, bool ascending);
    // Puts the list in place as a new load (sorted again when the order changed since).
    void setLoadedList(SortedLoad& load);
    void applySorted(SortedLoad load);
    void installScanResult(SortedLoad result);
    void resetAfterLoad(); // the filter, mode, selection and focus a newly put list starts with

    // ---- Places ---------------------------------------------------------------------------------------------------
    // What a look-up found, photo by photo: a position, or none.
    using FoundPlaces = std::vector<std::pair<QString, std::optional<std::pair<double, double>>>>;
    // Puts found[from...] in place for the scope it was read for, a slice per turn of the event loop.
    void applyPlaces(std::shared_ptr<const FoundPlaces> found, size_t from, const LibraryScope& scope);

    // ---- Marks and keywords ------------------------------------------------------------------------------------
    void saveKeywordsAt(const std::vector<qsizetype>& positions, const QString& text);
    void setMark(const std::function<void(Photo&)>& change);
    void advance();

    // ---- Departures ----------------------------------------------------------------------------------------------
    // The photos left the catalog: nothing of theirs may be saved later.
    void recordDeparted(const QSet<QString>& ids);

    // ---- Editing --------------------------------------------------------------------------------------------------
    void scheduleSave(const QString& id);
    // The same for the photos of one multi-photo change: one wait, then one write for all of them.
    void scheduleSaves(const QSet<QString>& ids);
    // The wait of those writes, in the save scheduler, under a key no photo id takes.
    static QString batchSaveKey() { return QStringLiteral("#batch"); }
    void saveBatchNow();
    // The photo's file whose sidecar follows its recipe: none unless the user asked for sidecars, and never
    // for a virtual copy.
    std::optional<QString> sidecarPath(const QString& id) const;
    bool writesSidecars() const;
    // The same, once the user's choice of sidecars is known to be yes.
    std::optional<QString> sidecarFile(const QString& id) const;
    // A copy of the photo's undo states for its save; none before its first step.
    std::optional<HistoryStack> historyOf(const QString& id) const;
    // Writes one photo's recipe, history and sidecar; throws when the recipe's write fails. Any thread.
    static void writeSave(Catalog& catalog, const QString& id, const EditRecipe& saved,
                          std::optional<HistoryStack>& history, const std::optional<QString>& sidecar);
    // The writer's answer for a photo: an error (none when written) puts it back among the unsaved photos,
    // unless a flush already took the failed write over.
    void saveWritten(const QString& id, const QString& error);
    // A failed write: the photo stays unsaved and one alert says so while writes keep failing.
    void saveFailed(const QString& id, const QString& error);
    void setCopied(const std::optional<EditRecipe>& recipe);
    void raiseHistoryVersion();
    // Remembers a multi-photo change for Undo, unless it changed only the focused photo.
    void recordBatch(RecipeStates before, RecipeStates after);
    // Whether a multi-photo edit renders this photo's thumbnail at once (not the one being edited).
    bool refreshesAtOnce(const QString& id) const;
    using ThumbnailPromise = std::shared_ptr<QPromise<std::optional<QImage>>>;
    void readStoredThumbnail(const Photo& photo, quint64 generation, ThumbnailPromise promise);
    // Answers a thumbnail() that had to be read or rendered.
    void deliverThumbnail(const ThumbnailPromise& promise, std::optional<QImage> image);
    void lookAtRawData(const Photo& photo);
    // Puts an image in the memory cache unless the photo left or a newer refresh started since generation.
    bool keepThumbnail(const QString& id, const QImage& image, quint64 generation);

    // ---- Auto job ---------------------------------------------------------------------------------------------------
    struct AutoJob;
    struct DenoiseJob;
    static std::optional<QString> defaultDenoiserModel();
    static DenoisePhoto loadAIDenoiser(const QString& modelPath);
    void runDenoiseStep(std::shared_ptr<DenoiseJob> job);
    void finishDenoise(DenoiseJob& job);
    // The progress of the photo in progress, from the job's worker: a new status text every 5 percent.
    void denoiseProgress(DenoiseJob& job, double fraction);
    static std::optional<EditRecipe> openAndAutoAdjust(const Photo& photo, const EditRecipe& start);
    void runAutoStep(std::shared_ptr<AutoJob> job);
    void finishAuto(const AutoJob& job);
    void finishMerge(const QString& written, const QString& scannedFolder);

    // ---- Culling analysis ---------------------------------------------------------------------------------
    struct AnalysisJob;
    static constexpr int analysisBatch = 6;
    static constexpr qint64 analysisRebuildEvery = 30;
    // Runs the job's next batch, or waits while thumbnails are being read: the analysis must not take the
    // cores from the thumbnails of the screen.
    void runAnalysisBatch(std::shared_ptr<AnalysisJob> job);
    void resumeAnalysis();
    // Resumes the analysis a turn of the event loop later, after the views have asked for their thumbnails.
    void resumeAnalysisLater();
    // One batch's results: put into the loaded photos and the catalog, unless the job was replaced or the
    // scope changed meanwhile.
    void storeAnalysis(const std::shared_ptr<AnalysisJob>& job, const QHash<QString, PhotoAnalysis>& results,
                       qint64 handled);
    // Puts the results gathered since the last time into the loaded photos and the catalog at once.
    void applyAnalysisResults();
    // The same after waitMs, unless it is due already.
    void applyAnalysisLater(int waitMs);
    // Up to this many loaded photos a pass over all of them is short: each analysis batch is put in place at
    // once and the culling results are read on the UI thread. Above it, the results of the batches that come
    // back within analysisApplyMs are put in place together, and the culling results are read on a worker.
    static constexpr qsizetype smallLibrary = 2000;
    static constexpr int analysisApplyMs = 150;
    struct PendingAnalysis {
        std::shared_ptr<AnalysisJob> job;
        QHash<QString, PhotoAnalysis> results;
        qint64 appliedUpTo = 0; // photos handled when the last results were put in place
    };
    PendingAnalysis analysisResults_;
    bool analysisApplyPending_ = false;

    // ---- Relocation -----------------------------------------------------------------------------------------------
    void relocateFolder(const QString& oldPath, const QString& chosenPath, const QString& name);
    void applyRelocation(const QString& oldPath, const QString& chosenPath, const PhotosAndRecipes& loaded);

    // ---- Background work --------------------------------------------------------------------------------------
    // Runs work on pool and then, on the UI thread (unless the model is gone), then(outcome).
    template <class Work, class Then>
    void inBackground(QThreadPool& pool, Work work, Then then);
    void workCameBack();
    // Writes to the catalog on the writer thread, in order with the saves: one transaction however many
    // photos it holds, none of it on the UI thread. When it fails and failure is given, the alert says
    // failure followed by the reason; otherwise the photos keep their values in memory only. then, if given,
    // runs on the UI thread once the write is over.
    void writeCatalog(std::function<void(Catalog&)> write, const QString& failure = {},
                      std::function<void()> then = {});
    // Existence of each path; a path that does not answer in time counts as absent.
    std::vector<bool> existing(const QStringList& paths) const;
    // The same, none for a path that did not answer.
    std::vector<std::optional<bool>> probe(const QStringList& paths) const;
    bool exists(const QString& path) const;

    // ---- Sorting ---------------------------------------------------------------------------------------------
    qint64 loadRank(const QString& id) const;

    // ---- Visible list cache -----------------------------------------------------------------------------------
    // Positions in photos_, so that no copy of the list stays shared with it.
    struct VisibleCache {
        bool valid = false;
        std::vector<qsizetype> filtered;
        std::vector<qsizetype> visible;
    };
    // The photos at these positions of photos_: photos_ itself when they are all of them.
    QList<Photo> photosAt(const std::vector<qsizetype>& positions) const;
    const VisibleCache& visibleCache() const;
    // The lower-cased text the search words are looked for in.
    static QString searchText(const Photo& photo);
    // Every condition of the filter but the search words.
    bool passesConditions(const Photo& photo, bool hideRejectedPhotos) const;
    qsizetype indexOf(const QString& id) const; // in photos_, -1 when absent

    // Services
    std::shared_ptr<Settings> settings_;
    std::shared_ptr<Dialogs> dialogs_;
    std::shared_ptr<Trash> trash_;
    std::shared_ptr<VolumeWatch> volumeWatch_;
    std::shared_ptr<SaveScheduler> saveScheduler_;
    std::shared_ptr<ThumbnailSource> thumbnailSource_;
    std::function<std::optional<EditRecipe>(const Photo&, const EditRecipe&)> autoAdjust_;
    std::function<std::optional<PhotoAnalysis>(const QString&)> analyzePhoto_;
    std::function<MergeResult(const QStringList&, bool)> merge_;
    std::function<void(const QImage&, const QString&)> print_;
    std::function<std::optional<QString>()> denoiserModel_;
    std::function<DenoisePhoto(const QString&)> loadDenoiser_;
    QString denoisedFolder_;
    qint64 denoisedCap_ = 0;
    QStringList volumePrefixes_;
    PathProbe::Check existenceCheck_;
    int existenceTimeoutMs_ = 200;
    int quitThumbnailsMs_ = 1500;
    qsizetype resultSlice_ = 2000;

    // Library contents and scope
    QList<Photo> photos_;
    QHash<QString, std::shared_ptr<const EditRecipe>> recipes_; // each shared with the undo states and saves that hold it
    LibraryScope scope_;
    std::optional<QString> folderURL_;
    bool isScanning_ = false;
    std::optional<QString> pendingSelectionPath_;
    std::shared_ptr<Catalog> catalog_;
    qint64 totalPhotos_ = 0;
    QList<FolderRow> folderRows_;
    QList<PhotoCollection> collections_;
    std::optional<QStringList> pendingCollectionIDs_;
    QSet<QString> offlineFolders_;
    QList<QMetaObject::Connection> volumeWatchConnections_;

    // Focus, selection and screen
    std::optional<QString> selectedID_;
    QSet<QString> selection_;
    Mode mode_ = Mode::library;
    PhotoFilter filter_;
    QStringList compareIDs_;
    QSet<QString> openStacks_;
    QHash<QString, QString> stackLeader_;
    QHash<QString, qint64> stackSize_;

    // Sheets, dialogs and messages
    std::optional<QString> errorMessage_;
    bool showExport_ = false;
    bool showSavePreset_ = false;
    std::optional<PartsSheetMode> partsSheet_;
    bool showShare_ = false;
    bool showShortcuts_ = false;
    bool showSharedAlbums_ = false;
    bool showCull_ = false;
    bool showLightroom_ = false;
    bool showCardImport_ = false;
    bool showMap_ = false;
    bool confirmDelete_ = false;
    bool typingInPanel_ = false;
    mutable std::optional<QStringList> keywordCounts_;

    // Busy state and culling results
    std::optional<QString> merging_;
    bool relocating_ = false;
    qint64 autoBusy_ = 0;
    qint64 analysisDone_ = 0;
    qint64 analysisTotal_ = 0;
    QList<QList<Photo>> cullGroups_;
    QSet<QString> similarIDs_, bestIDs_, blinkIDs_, softIDs_;
    QHash<QString, qint64> lastCullUndo_;
    std::shared_ptr<AnalysisJob> analysisJob_; // the running (or last) analysis; a new start replaces it
    bool analysisWaiting_ = false;
    int cullReads_ = 0; // builds on a worker that share photos_
    std::vector<std::function<void()>> afterCullReads_;
    quint64 cullGeneration_ = 0;               // raised by every build of the culling results             // its next batch waits for thumbnailsLoading_ to reach 0
    int thumbnailsLoading_ = 0;                // thumbnail() answers not yet delivered

    // Editing state
    QList<Preset> presets_;
    std::optional<EditRecipe> copied_;
    qint64 historyVersion_ = 0;
    QHash<QString, qint64> thumbVersion_;
    double thumbSize_ = 190.0;
    QCache<QString, QImage> thumbCache_;
    QSet<QString> unsaved_;
    QSet<QString> batchSaves_; // unsaved photos whose write waits for the next multi-photo write
    QSet<QString> staleThumbs_;
    QList<QString> thumbQueue_; // photos whose renders wait for their turn, from thumbQueueAt_ on
    qsizetype thumbQueueAt_ = 0;
    bool thumbQueueRunning_ = false;
    QHash<QString, HistoryStack> undoStacks_;
    RecipeStates checkpoints_; // states waiting to go on their photos' stacks, from checkpointsAt_ on
    qsizetype checkpointsAt_ = 0;
    bool checkpointsRunning_ = false;
    // The focused photo's undo states as the history list shows them, kept so that a new step labels only
    // itself. A state's entry holds while the state before it is the same.
    struct LabelledState {
        std::shared_ptr<const EditRecipe> state, previous; // previous: none for the oldest
        std::shared_ptr<const EditRecipe> plain;          // the state without its versions
        bool changed = true;                                // differs from the state before
        QString label;
    };
    QString labelledPhoto_;
    std::vector<LabelledState> labelledStates_;
    QHash<QString, std::vector<EditRecipe>> redoStacks_;
    bool gestureOpen_ = false; // a gesture began since the focus last changed
    bool gestureLost_ = false; // the focus changed during the last gesture
    QSet<QString> historyLoaded_;
    QSet<QString> departedIDs_;
    BatchUndo batchUndo_;
    bool saveFailing_ = false;              // a failed save was reported; quiet until one succeeds
    QHash<QString, quint64> thumbGeneration_; // each photo's newest thumbnail refresh
    QSet<QString> rawLookedAt_;               // files whose RAW data was (or is being) looked at
    QSet<QString> rawUnreadable_;             // photo ids
    std::optional<double> cropFrameAspect_, cropPhotoAspect_;

    // Preferences
    SortKey sortKey_ = SortKey::captured;
    bool sortAscending_ = true;
    bool sidebarShown_ = true;
    bool stacksOn_ = false;
    bool hideRejected_ = false;

    // Bookkeeping
    QHash<QString, qint64> loadRank_; // each photo's place in the order it was loaded (or added) in
    qint64 nextRank_ = 0;
    mutable VisibleCache visibleCache_;
    mutable std::vector<QString> searchTexts_; // searchText of each photo of photos_, by position
    mutable bool searchTextsValid_ = false;
    // What views read on every paint, kept until its inputs change (each change fires the signal of it).
    mutable QHash<QString, qsizetype> indexByID_; // position in photos_ by id
    mutable bool indexByIDValid_ = false;
    mutable std::optional<qint64> rejectedCache_;
    mutable std::optional<std::vector<qsizetype>> targetCache_; // positions in photos_
    quint64 scopeGeneration_ = 0;   // raised by every scope change; only the newest read is put in place
    quint64 newestScan_ = 0;        // the generation of the newest scan started
    quint64 sidebarGeneration_ = 0; // raised by every sidebar read
    quint64 sidebarApplied_ = 0;
    int pendingWork_ = 0;

    // Photos whose write failed on the writer, before its answer reaches the UI thread: a flush that waited
    // for the writer puts them back among the unsaved itself, so a quit does not lose them.
    QMutex failedWritesLock_;
    QSet<QString> failedWrites_;

    // Declared last: destroyed first, waiting for the work that still runs.
    QThreadPool userPool_;
    QThreadPool utilityPool_;
    QThreadPool aheadPool_;
    QThreadPool writerPool_; // one thread: saves are written in the order they were asked for
    QThreadPool bulkPool_;   // the new recipes of a change to many photos, made while the UI thread waits
};

template <class Work, class Then>
void AppModel::inBackground(QThreadPool& pool, Work work, Then then) {
    using Result = decltype(attempt(work));
    ++pendingWork_;
    // The worker posts its answer itself, so it always comes from the event loop, never inside the call that
    // started it. No future is attached after the work has started: attaching one to work that is ending
    // at that moment is a race in the futures of the Qt we build against. The model outlives its pools'
    // work (its destructor waits for them).
    auto held = std::make_shared<Work>(std::move(work));
    auto answer = std::make_shared<Then>(std::move(then));
    pool.start([this, held = std::move(held), answer = std::move(answer)]() mutable {
        WorkerPriority::lowerThisThread();
        auto result = std::make_shared<Result>(attempt(*held));
        held.reset(); // what the work holds (an original, a cache) is let go here, not on the UI thread
        QMetaObject::invokeMethod(
            this,
            [this, answer, result] {
                (*answer)(std::move(*result));
                workCameBack();
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivale
