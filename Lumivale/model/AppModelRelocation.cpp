/*
 * Points the catalog at a folder that was moved or renamed, and lists the folders that can be
 * located this way. locateFolder asks for the new place, relocateFolder matches the photos there
 * and asks for consent before the catalog is rewritten, adoptRelocation reads the records back,
 * and applyRelocation fits them into the open model. The catalog's matching, rewriting and loading
 * run as background tasks, with merging_ and relocating_ keeping a second relocation out. Both
 * must be cleared before the last step, because openFolder returns at once while relocating_ is
 * set.
 */
#include "model/AppModel.h"

#include "catalog/FolderPaths.h"
#include "model/Dialogs.h"
#include "model/Settings.h"

#include <QFileInfo>

#include <algorithm>

namespace lumivale {

namespace {

QString quoted(const QString& text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

// QFileInfo::fileName() is empty for a path that ends in a slash, so the path is put in standard
// form first.
QString lastComponent(const QString& path) { return QFileInfo(standardizedPath(path)).fileName(); }

} // namespace

// Offline folders are folded into the missing root that holds them: with /a missing, /a/x and /a/y
// both become /a and are offered once. A folder outside the missing roots stands for itself.
QStringList AppModel::missingFolders() const {
    QStringList missingRoots;
    for (const FolderRow& row : folderRows_)
        if (row.isRoot && row.missing) missingRoots.append(row.path);
    QSet<QString> offered;
    for (const QString& folder : offlineFolders_) offered.insert(rootContaining(folder, missingRoots));
    QStringList folders = topFolders(QStringList(offered.begin(), offered.end()));
    // A QSet has no fixed order; sorting keeps the list the same from call to call.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The first match wins, so the order of roots decides when one root lies inside another. Without a
// match the path itself comes back, which missingFolders uses as an entry of its own.
QString AppModel::rootContaining(const QString& path, const QStringList& roots) {
    for (const QString& root : roots)
        if (isSameOrInside(path, root)) return root;
    return path;
}

void AppModel::locateFolder(const QString& path) {
    if (!catalog_ || merging_ || relocating_) return;
    if (isScanning_) {
        setErrorMessage(QStringLiteral("Lumivale is still reading a folder. Locate the folder when that has finished."));
        return;
    }
    const QString oldPath = standardizedPath(path);
    const QString name = lastComponent(path);

    // The panel starts in the old folder's parent, or the nearest ancestor that still exists.
    QStringList ancestors;
    // For /a/b/c this collects /a/b, /a and /, nearest first. The list holds at least one entry
    // and ends with the root, the only way out of the loop.
    for (QString folder = parentFolder(oldPath);; folder = parentFolder(folder)) {
        ancestors.append(folder);
        if (folder == QLatin1String("/")) break;
    }
    // The answers are matched to the ancestors by index, so the first true one belongs to the
    // nearest folder that exists.
    const std::vector<bool> present = existing(ancestors);
    QString start = QStringLiteral("/");
    for (qsizetype i = 0; i < ancestors.size(); ++i) {
        if (present[size_t(i)]) {
            start = ancestors[i];
            break;
        }
    }
    const auto chosen = dialogs_->chooseFolder(
        {QStringLiteral("Choose"),
         QStringLiteral("Where is ") + quoted(name) +
             QStringLiteral(" now? Choose the folder itself, at its new place or under its new name. Nothing is "
                            "copied or changed."),
         start});
    if (!chosen || chosen->isEmpty()) return;
    // Compared in standard form, so another spelling of the old path is caught too, before the
    // catalog is asked.
    if (standardizedPath(*chosen) == oldPath) {
        setErrorMessage(QStringLiteral("That is where Lumivale already looks for ") + quoted(name) + QStringLiteral("."));
        return;
    }
    // Tested again, because a scan or a merge may have begun while the panel was open.
    if (merging_ || isScanning_ || relocating_) return;
    // Pending edits are flushed before the catalog compares the two places.
    flushUnsaved();
    setMerging(QStringLiteral("Looking for the photos of ") + quoted(name) + QStringLiteral(" in the new folder\u2026"));
    relocateFolder(oldPath, *chosen, name);
}

// Works in two background steps: relocationMatch supplies the counts for the alert, and relocate
// rewrites the records only after the alert was accepted. Each task holds its own copy of catalog_
// and so doesn't read the member while it runs.
void AppModel::relocateFolder(const QString& oldPath, const QString& chosenPath, const QString& name) {
    auto catalog = catalog_;
    const QString newPath = standardizedPath(chosenPath);
    inBackground(
        userPool_, [catalog, oldPath, newPath] { return catalog->relocationMatch(oldPath, newPath); },
        [this, catalog, oldPath, newPath, chosenPath, name](Outcome<RelocationMatch> outcome) {
            // Cleared first, so that each early return below leaves the model unblocked, and so
            // that the test of merging_ after the alert doesn't trip over this step's own message.
            setMerging(std::nullopt);
            if (!outcome.ok()) {
                setErrorMessage(QStringLiteral("Lumivale couldn't read its catalog to look for ") + quoted(name) +
                                QStringLiteral(": ") + outcome.error + QStringLiteral(" Nothing was changed."));
                return;
            }
            const RelocationMatch match = *outcome.value;
            // Must come before the alert: with a total of 0, found would equal total and the alert
            // would announce that all 0 photos were found.
            if (match.total < 1) {
                setErrorMessage(QStringLiteral("Lumivale holds no photos in ") + quoted(name) +
                                QStringLiteral(", so there is nothing to point at a new place."));
                return;
            }
            if (!confirmRelocation(match, name, chosenPath)) return;
            // Other work may have started while the alert stood open. Stopping here is still free
            // of consequences, as relocate has not been called.
            if (merging_ || isScanning_ || relocating_) {
                setErrorMessage(QStringLiteral("Lumivale is busy with something else. Locate the folder when that has finished."));
                return;
            }
            // Covers edits made since the flush in locateFolder, before the records are rewritten.
            flushUnsaved();
            setRelocating(true);
            setMerging(match.total == 1 ? QStringLiteral("Pointing the photo at its new place\u2026")
                                        : QStringLiteral("Pointing ") + QString::number(match.total) +
                                              QStringLiteral(" photos at their new place\u2026"));
            inBackground(
                userPool_, [catalog, oldPath, newPath] { return catalog->relocate(oldPath, newPath); },
                [this, oldPath, chosenPath](Outcome<RelocateResult> done) {
                    // Both are cleared on failure as well, or folders could no longer be opened or
                    // located.
                    setMerging(std::nullopt);
                    setRelocating(false);
                    if (!done.ok()) {
                        setErrorMessage(QStringLiteral("The folder couldn't be located: ") + done.error);
                        return;
                    }
                    adoptRelocation(oldPath, chosenPath);
                });
        });
}

// Turns the button index into consent, and so depends on the button order in relocationAlert. With
// photos found, 0 is Locate; with none found, 0 is Cancel and 1 is Use It Anyway. Conflicts must
// be refused before the index is read: with found 3 and conflicts 1 the only button is OK, whose
// index 0 would otherwise count as Locate.
bool AppModel::confirmRelocation(const RelocationMatch& match, const QString& name, const QString& chosenPath) {
    const Alert alert = relocationAlert(match, name, chosenPath);
    const int answer = dialogs_->showAlert(alert);
    if (match.conflicts >= 1) return false;
    return answer == (match.found >= 1 ? 0 : 1);
}

// Builds one of three alerts: conflicts come first and allow no relocation, then some or all
// photos found, then none found. A change to the order of the buttons must be made in
// confirmRelocation too.
Alert AppModel::relocationAlert(const RelocationMatch& match, const QString& name, const QString& chosenPath) {
    const QString n = QString::number(match.total);
    const QString photos = match.total == 1 ? QStringLiteral("photo") : QStringLiteral("photos");
    Alert alert;
    if (match.conflicts >= 1) {
        alert.style = Alert::Style::warning;
        alert.message = QStringLiteral("That folder already holds different photos with the same names");
        alert.informativeText =
            QString::number(match.conflicts) + QStringLiteral(" of the ") + QString::number(match.existing) + u' ' +
            (match.existing == 1 ? QStringLiteral("photo") : QStringLiteral("photos")) +
            QStringLiteral(" Lumivale already has in ") + quoted(chosenPath) + u' ' +
            (match.conflicts == 1 ? QStringLiteral("shares its name with a photo of ") + quoted(name) +
                                        QStringLiteral(" but is a different picture")
                                  : QStringLiteral("share their names with photos of ") + quoted(name) +
                                        QStringLiteral(" but are different pictures")) +
            QStringLiteral(" (another file size or capture date). It is probably another shoot. Nothing was changed. "
                           "Choose the folder that holds the photos of ") +
            quoted(name) + QStringLiteral(" themselves.");
        alert.buttons = {QStringLiteral("OK")};
        return alert;
    }

    // With a total of 12, found 12 gives "All 12 photos found in the new folder" and found 9 gives
    // "9 of 12 photos found in the new folder".
    if (match.found == match.total)
        alert.message = match.total == 1 ? QStringLiteral("The photo was found in the new folder")
                                         : QStringLiteral("All ") + n + QStringLiteral(" photos found in the new folder");
    else
        alert.message = QString::number(match.found) + QStringLiteral(" of ") + n + u' ' + photos +
                        QStringLiteral(" found in the new folder");

    // Starts with a space when filled, because both branches below append it to a finished
    // sentence. It stays empty when the new place holds no entries yet.
    QString note;
    if (match.existing >= 1) {
        const bool one = match.existing == 1;
        note = u' ' + QString::number(match.existing) + QStringLiteral(" of the ") + photos + u' ' +
               (one ? QStringLiteral("is") : QStringLiteral("are")) +
               QStringLiteral(" already in Lumivale at the new place: ") +
               (one ? QStringLiteral("the two entries") : QStringLiteral("each pair of entries")) +
               QStringLiteral(" will be merged into one photo. It keeps its own rating, flag and color label and takes "
                              "the other entry's only where it has none; the keywords and collections of both are kept.");
        if (match.bothEdited >= 1)
            note += u' ' +
                    (match.bothEdited == 1 ? QStringLiteral("One was")
                                           : QString::number(match.bothEdited) + QStringLiteral(" were")) +
                    QStringLiteral(" edited in both places: both edits are kept, the one made at the new place as a "
                                   "virtual copy with its own rating, keywords and collections.");
    }

    if (match.found >= 1) {
        alert.informativeText = QStringLiteral("Lumivale will look for these photos in ") + quoted(chosenPath) +
                                QStringLiteral(" from now on. Their edits, ratings, keywords, collections and virtual "
                                               "copies stay with them. No file is moved or changed.");
        // With a total of 12 and 9 found, the text adds that the 3 that aren't there keep their
        // edits and will show as missing.
        const qint64 missing = match.total - match.found;
        if (missing >= 1)
            alert.informativeText += QStringLiteral(" The ") + QString::number(missing) + QStringLiteral(" that ") +
                                     (missing == 1 ? QStringLiteral("isn't") : QStringLiteral("aren't")) +
                                     QStringLiteral(" there ") +
                                     (missing == 1 ? QStringLiteral("keeps its") : QStringLiteral("keep their")) +
                                     QStringLiteral(" edits and will show as missing.");
        alert.informativeText += note;
        alert.buttons = {QStringLiteral("Locate"), QStringLiteral("Cancel")};
    } else {
        alert.style = Alert::Style::warning;
        alert.informativeText = QStringLiteral("None of the photos Lumivale has for ") + quoted(name) +
                                QStringLiteral(" are in ") + quoted(chosenPath) +
                                QStringLiteral(" (same names, and the same file size or the same capture time and "
                                               "dimensions). It is probably not the right folder: choose the one that "
                                               "holds the photos themselves, not the folder around it.") +
                                note;
        // Cancel stands first here, the reverse of the alert above, so index 0 declines a folder
        // in which nothing was found.
        alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Use It Anyway")};
    }
    return alert;
}

// Follows a successful rewrite. A remembered folder inside the old place is forgotten right away,
// so the setting doesn't outlive a failed reload; applyRelocation stores the new one.
void AppModel::adoptRelocation(const QString& oldPath, const QString& chosenPath) {
    if (!catalog_) return;
    const QString newPath = standardizedPath(chosenPath);
    const auto lastFolder = settings_->text(QStringLiteral("lastFolder"));
    if (lastFolder && isSameOrInside(*lastFolder, oldPath)) settings_->remove(QStringLiteral("lastFolder"));
    auto catalog = catalog_;
    inBackground(
        userPool_, [catalog, newPath] { return catalog->loadPhotos(newPath); },
        [this, oldPath, chosenPath](Outcome<PhotosAndRecipes> outcome) {
            // The catalog has already been rewritten, so the paths in photos_ may be outdated.
            // Loading all photos afresh replaces the whole list instead of leaving those entries
            // in it.
            if (!outcome.ok()) {
                refreshSidebar();
                loadScope(LibraryScope::all());
                return;
            }
            applyRelocation(oldPath, chosenPath, *outcome.value);
        });
}

// Swaps the affected records in the open list, then makes the new folder the scope. Photos outside
// both places keep their record and order. The others are matched by id: if a and b are listed and
// only a was loaded, a is replaced by its loaded record and b counts as vanished.
void AppModel::applyRelocation(const QString& oldPath, const QString& chosenPath, const PhotosAndRecipes& loaded) {
    const QString newPath = standardizedPath(chosenPath);
    QHash<QString, qsizetype> loadedByID;
    for (qsizetype i = 0; i < loaded.photos.size(); ++i) loadedByID.insert(loaded.photos[i].id, i);

    QList<Photo> rebuilt;
    QSet<QString> vanished;
    for (const Photo& photo : std::as_const(photos_)) {
        // Entries at the new place are checked too, since one of them may have been merged with a
        // moved photo.
        if (!isSameOrInside(photo.folder, oldPath) && !isSameOrInside(photo.folder, newPath)) {
            rebuilt.append(photo);
            continue;
        }
        const auto found = loadedByID.constFind(photo.id);
        if (found != loadedByID.constEnd())
            rebuilt.append(loaded.photos[*found]);
        else
            vanished.insert(photo.id); // merged into another record by the rewrite
    }
    setPhotosList(std::move(rebuilt), false);
    // What the model holds under a vanished id is dropped before flushUnsaved below, so no edit is
    // flushed for a record that was merged away.
    unsaved_ -= vanished;
    staleThumbs_ -= vanished;
    removeRecipes(vanished);
    historyLoaded_ -= vanished;
    recordDeparted(vanished);
    // Their stored history may have been merged: read it again before the next change.
    for (const Photo& photo : loaded.photos)
        if (!undoStacks_.contains(photo.id)) historyLoaded_.remove(photo.id);
    flushUnsaved();

    // Makes scans and reads begun for an earlier scope outdated, so their results can't replace
    // this one.
    const quint64 generation = ++scopeGeneration_;
    setFolderURL(chosenPath);
    setScope(LibraryScope::folder(newPath));
    settings_->setValue(QStringLiteral("lastFolder"), chosenPath);
    settings_->setValue(QStringLiteral("lastScope"), QStringLiteral("folder"));

    auto catalog = catalog_;
    // Read once more, because the flush above may have changed the catalog since loaded was read.
    // If this read fails, loaded is shown instead.
    inBackground(
        userPool_, [catalog, newPath] { return catalog->loadPhotos(newPath); },
        [this, generation, loaded, newPath, chosenPath](Outcome<PhotosAndRecipes> outcome) {
            if (generation != scopeGeneration_) return;
            const PhotosAndRecipes& photos = outcome.ok() ? *outcome.value : loaded;
            applyLoaded(photos.photos, photos.recipes);
            // The catalog's records are on show by now; the scan then brings in what is on disk,
            // under a new generation of its own.
            if (exists(newPath)) openFolder(chosenPath);
        });
}

} // namespace lumivale
