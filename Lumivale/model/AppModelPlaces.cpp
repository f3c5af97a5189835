#include "model/AppModel.h"

#include "catalog/PhotoLocation.h"

namespace lumivale {

void AppModel::showPlace(const QStringList& ids) {
    setFilter(PhotoFilter());
    PhotoFilter place;
    place.place = QSet<QString>(ids.begin(), ids.end());
    setFilter(place);
    setMode(Mode::library);
    setSelection({});
    const QList<Photo> visible = visiblePhotos();
    setSelectedID(visible.isEmpty() ? std::nullopt : std::optional<QString>(visible.first().id));
}

void AppModel::lookUpLocations() {
    if (!catalog_) return;
    // The id and file of each photo, not the whole photo: a first open looks up every one.
    std::vector<std::pair<QString, QString>> unchecked;
    for (const Photo& photo : std::as_const(photos_))
        if (!photo.gpsChecked) unchecked.emplace_back(photo.id, photo.url());
    if (unchecked.empty()) return;

    const LibraryScope scope = scope_;
    inBackground(
        utilityPool_,
        [unchecked = std::move(unchecked)] {
            auto found = std::make_shared<FoundPlaces>();
            found->reserve(unchecked.size());
            for (const auto& [id, file] : unchecked) found->emplace_back(id, PhotoLocation::read(file));
            return std::shared_ptr<const FoundPlaces>(std::move(found));
        },
        [this, scope](Outcome<std::shared_ptr<const FoundPlaces>> outcome) {
            if (outcome.ok()) applyPlaces(*outcome.value, 0, scope);
        });
}

void AppModel::applyPlaces(std::shared_ptr<const FoundPlaces> found, size_t from, const LibraryScope& scope) {
    // Photos of another scope are not loaded any more; they stay unchecked for their next look-up.
    if (scope_ != scope) return;
    if (afterCullRead([this, found, from, scope] { applyPlaces(found, from, scope); })) return;
    const size_t end = std::min(found->size(), from + size_t(resultSlice_));
    QHash<QString, const std::optional<std::pair<double, double>>*> slice;
    slice.reserve(qsizetype(end - from));
    for (size_t i = from; i < end; ++i) slice.insert((*found)[i].first, &(*found)[i].second);
    const ChangedPhotos changed = changePhotos(QSet<QString>(slice.keyBegin(), slice.keyEnd()), [&](Photo& photo) {
        const auto& position = *slice.value(photo.id);
        photo.latitude = position ? std::optional<double>(position->first) : std::nullopt;
        photo.longitude = position ? std::optional<double>(position->second) : std::nullopt;
        photo.gpsChecked = true;
        return true;
    }, true);
    // When the write fails the positions stay in memory; the photos are read again after the next load.
    if (!changed.isEmpty()) writeCatalog([changed](Catalog& catalog) { catalog.setLocation(changed.photos()); });
    if (end == found->size()) return;
    ++pendingWork_;
    QMetaObject::invokeMethod(
        this,
        [this, found = std::move(found), end, scope] {
            applyPlaces(found, end, scope);
            workCameBack();
        },
        Qt::QueuedConnection);
}

} // namespace lumivale
