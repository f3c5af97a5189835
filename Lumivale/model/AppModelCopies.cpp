#include "model/AppModel.h"

namespace lumivale {

void AppModel::makeVirtualCopy() {
    if (!catalog_) return;
    flushUnsaved();
    std::optional<QString> last;
    QList<std::pair<QString, Photo>> made;
    QSet<QString> edited;
    for (const QList<Photo> targeted = targetPhotos(); const Photo& source : targeted) {
        const auto stored = recipes_.constFind(source.id);
        const EditRecipe recipe = stored != recipes_.constEnd() ? *stored : EditRecipe();
        Photo copy;
        try {
            copy = catalog_->makeVirtualCopy(source, recipe);
        } catch (...) {
            continue; // this photo gets no copy; the others still do
        }
        if (stored != recipes_.constEnd()) {
            recipes_.insert(copy.id, recipe);
            edited.insert(copy.id);
        }
        made.append({source.id, copy});
        last = copy.id;
    }
    // The copies join the list together, as one change.
    if (!edited.isEmpty()) {
        Q_EMIT recipesUpdated(edited);
        Q_EMIT recipesChanged();
    }
    insertPhotosAfter(made);
    if (last) {
        setSelection({*last});
        setSelectedID(last);
    }
    refreshSidebar();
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
