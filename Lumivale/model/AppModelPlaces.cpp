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
    auto catalog = catalog_;
    inBackground(
        utilityPool_,
        [unchecked] {
            Positions positions;
            for (const Photo& photo : unchecked) positions.insert(photo.id, PhotoLocation::read(photo.url()));
            return positions;
        },
        [this, scope, catalog](Outcome<Positions> outcome) {
            // Photos of another scope are not loaded any more; they stay unchecked for their next look-up.
            if (!outcome.ok() || scope_ != scope) return;
            QList<Photo> changed;
            for (qsizetype i = 0; i < photos_.size(); ++i) {
                const auto found = outcome.value->constFind(photos_[i].id);
                if (found == outcome.value->constEnd()) continue;
                Photo& photo = photos_[i];
                photo.latitude = *found ? std::optional<double>((*found)->first) : std::nullopt;
                photo.longitude = *found ? std::optional<double>((*found)->second) : std::nullopt;
                photo.gpsChecked = true;
                photoRecordChanged(i);
                changed.append(photo);
            }
            try {
                catalog->setLocation(changed);
            } catch (...) {
                // The positions stay in memory; the photos are read again after the next load.
            }
        });
}

} // namespace lumivale
