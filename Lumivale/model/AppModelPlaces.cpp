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
    QList<Photo> unchecked;
    for (const Photo& photo : std::as_const(photos_))
        if (!photo.gpsChecked) unchecked.append(photo);
    if (unchecked.isEmpty()) return;

    using Positions = QHash<QString, std::optional<std::pair<double, double>>>;
    const LibraryScope scope = scope_;
    inBackground(
        utilityPool_,
        [unchecked] {
            Positions positions;
            for (const Photo& photo : unchecked) positions.insert(photo.id, PhotoLocation::read(photo.url()));
            return positions;
        },
        [this, scope](Outcome<Positions> outcome) {
            // Photos of another scope are not loaded any more; they stay unchecked for their next look-up.
            if (!outcome.ok() || scope_ != scope) return;
            const Positions& positions = *outcome.value;
            const QSet<QString> ids(positions.keyBegin(), positions.keyEnd());
            const ChangedPhotos changed = changePhotos(ids, [&](Photo& photo) {
                const auto& found = positions[photo.id];
                photo.latitude = found ? std::optional<double>(found->first) : std::nullopt;
                photo.longitude = found ? std::optional<double>(found->second) : std::nullopt;
                photo.gpsChecked = true;
                return true;
            });
            // When the write fails the positions stay in memory; the photos are read again after the next load.
            if (!changed.isEmpty()) writeCatalog([changed](Catalog& catalog) { catalog.setLocation(changed.photos()); });
        });
}

} // namespace lumivale
