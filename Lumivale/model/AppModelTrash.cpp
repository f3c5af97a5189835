/*
 * Takes photos out of the library: the targeted ones, with or without their files, or all those
 * under one folder. Unsaved work is flushed first, then the catalog is changed, and after that the
 * photos, recipes and departed ids held in memory. For targeted photos, what the catalog reports
 * as forgotten decides what leaves memory; for a folder, the paths decide. A targeted removal ends
 * with a new focus, a folder removal by loading the scope of all photos.
 */
#include "model/AppModel.h"

#include "analysis/DenoisedCache.h"
#include "catalog/FolderPaths.h"
#include "model/Settings.h"
#include "model/Trash.h"

namespace lumivale {

void AppModel::moveToTrash(bool trashFiles) {
    const QList<Photo> targets = targetPhotos();
    if (targets.isEmpty() || !catalog_) return;
    flushUnsaved();

    QStringList failures;
    QList<Photo> removal;
    bool moved = false;
    if (trashFiles) {
        QStringList files;
        for (const Photo& photo : targets)
            if (!photo.isVirtualCopy()) files.append(photo.url());
        // One bounded check for all files: a file on a mount that does not answer is not touched.
        const auto answers = probe(files);
        // Counts file-backed photos only, in the order files was filled, so answers stay matched
        // to targets: with a virtual copy between two files, the second file reads answers[1].
        size_t next = 0;
        for (const Photo& photo : targets) {
            if (!photo.isVirtualCopy()) {
                const std::optional<bool> found = answers[next++];
                if (!found) {
                    failures.append(photo.fileName);
                    continue;
                }
                // The entry's key holds the file's path, size and time: find it while the file is still here.
                const QString entry = DenoisedCache::url(photo.url());
                // A file that is already gone is no failure: nothing goes to the Trash, but the
                // photo still leaves the library.
                if (*found) {
                    if (!trash_->moveToTrash(photo.url())) {
                        failures.append(photo.fileName);
                        continue;
                    }
                    moved = true;
                }
                DenoisedCache::removeEntry(entry);
            }
            removal.append(photo);
        }
    } else {
        removal = targets;
    }

    // Stays empty when forget throws, so the removals from memory below then take nothing out.
    QSet<QString> removed;
    std::optional<QString> forgetError;
    try {
        removed = catalog_->forget(removal);
    } catch (const std::exception& e) {
        forgetError = QString::fromUtf8(e.what());
    }
    if (trashFiles) {
        for (const Photo& photo : std::as_const(removal)) {
            if (photo.isVirtualCopy()) continue;
            try {
                catalog_->clearRemovedFile(photo.url());
            } catch (...) {
                // The file stays listed as removed; choosing its folder again lists it.
            }
        }
    }

    // Has to be read before removePhotos. With A B C D visible, removing B and C gives gone = 1
    // and the focus lands on D; removing D gives gone = 3, cut to 2, which is C.
    const QList<Photo> before = visiblePhotos();
    qsizetype gone = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (removed.contains(before[i].id)) {
            gone = i;
            break;
        }
    }
    removePhotos(removed);
    removeRecipes(removed);
    recordDeparted(removed);

    const QList<Photo> after = visiblePhotos();
    std::optional<QString> focus;
    if (!after.isEmpty()) focus = after[std::min(gone, after.size() - 1)].id;
    setSelection(focus ? QSet<QString>{*focus} : QSet<QString>());
    setSelectedID(focus);
    if (mode_ != Mode::library && !focus) setMode(Mode::library);
    refreshSidebar();

    if (forgetError && moved) {
        // Files went to the Trash but the library still lists them: say so rather than nothing.
        setErrorMessage(QStringLiteral("That couldn't be saved: ") + *forgetError);
    } else if (failures.size() == 1) {
        setErrorMessage(QStringLiteral("\u201C") + failures.first() +
                        QStringLiteral("\u201D couldn't be moved to the Trash, so it was left alone."));
    } else if (failures.size() > 1) {
        setErrorMessage(QString::number(failures.size()) +
                        QStringLiteral(" photos couldn't be moved to the Trash, so they were left alone."));
    }
}

void AppModel::removeFolder(const QString& path) {
    flushUnsaved();
    bool forgotten = false;
    if (catalog_) {
        try {
            catalog_->removeFolder(path);
            forgotten = true;
        } catch (...) {
        }
    }
    QSet<QString> ids;
    for (const Photo& photo : std::as_const(photos_))
        if (isSameOrInside(photo.folder, path)) ids.insert(photo.id);
    removeRecipes(ids);
    removePhotos(ids);
    // A departed id makes keepThumbnail refuse late renders, so the ids are recorded only once the
    // catalog has let the folder go.
    if (forgotten) recordDeparted(ids);
    const auto lastFolder = settings_->text(QStringLiteral("lastFolder"));
    if (lastFolder && isSameOrInside(*lastFolder, path)) settings_->remove(QStringLiteral("lastFolder"));
    loadScope(LibraryScope::all());
}

} // namespace lumivale
