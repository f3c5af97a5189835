#include "model/AppModel.h"

namespace lumivale {

void AppModel::makeVirtualCopy() {
    if (!catalog_) return;
    flushUnsaved();
    QList<std::pair<QString, Photo>> made;
    std::vector<Catalog::VirtualCopy> rows;
    QSet<QString> ids, edited;
    const QList<Photo> targeted = targetPhotos();
    rows.reserve(size_t(targeted.size()));
    for (const Photo& source : targeted) {
        const Photo copy = Catalog::virtualCopyRow(source);
        std::shared_ptr<const EditRecipe> recipe;
        if (const auto stored = recipes_.constFind(source.id); stored != recipes_.constEnd()) recipe = *stored;
        if (recipe) {
            recipes_.insert(copy.id, recipe);
            edited.insert(copy.id);
        }
        rows.push_back({copy, std::move(recipe)});
        made.append({source.id, copy});
        ids.insert(copy.id);
    }
    if (made.isEmpty()) return refreshSidebar();
    // One write for all the copies, on the writer ahead of any save of theirs. When it fails no copy was
    // made, and they leave the list again, without a message.
    inBackground(
        writerPool_,
        [catalog = catalog_, rows = std::move(rows)] {
            catalog->insertVirtualCopies(rows);
            return true;
        },
        [this, ids](const Outcome<bool>& outcome) {
            if (!outcome.ok()) {
                removePhotos(ids);
                removeRecipes(ids);
                recordDeparted(ids);
                if (selectedID_ && ids.contains(*selectedID_)) {
                    setSelection({});
                    setSelectedID(std::nullopt);
                }
            }
            refreshSidebar();
        });
    // The copies join the list together, as one change.
    if (!edited.isEmpty()) {
        Q_EMIT recipesUpdated(edited);
        Q_EMIT recipesChanged();
    }
    const QString last = made.last().second.id;
    insertPhotosAfter(made);
    setSelection({last});
    setSelectedID(last);
}

void AppModel::deleteVirtualCopy() {
    QList<Photo> copies;
    for (const QList<Photo> targeted = targetPhotos(); const Photo& photo : targeted)
        if (photo.isVirtualCopy()) copies.append(photo);
    if (copies.isEmpty()) return;
    flushUnsaved();
    QSet<QString> ids, deleted;
    for (const Photo& copy : std::as_const(copies)) {
        ids.insert(copy.id);
        if (!catalog_) continue;
        try {
            catalog_->deleteVirtualCopy(copy);
            deleted.insert(copy.id);
        } catch (...) {
            // Still in the catalog: it leaves the screen now and shows again with its scope.
        }
    }
    removePhotos(ids);
    removeRecipes(ids);
    recordDeparted(deleted);
    if (mode_ == Mode::edit) setMode(Mode::library);
    setSelection({});
    setSelectedID(photos_.isEmpty() ? std::nullopt : std::optional<QString>(std::as_const(photos_).first().id));
    refreshSidebar();
}

} // namespace lumivale
