#include "model/AppModel.h"

#include "model/PhotoSort.h"

namespace lumivale {

const AppModel::VisibleCache& AppModel::visibleCache() const {
    // Rebuilt on the first read after any of its inputs changed; every such change fires
    // visiblePhotosChanged, so readers always see the list as the inputs are now.
    if (visibleCache_.valid) return visibleCache_;
    const bool hiding = hideRejected_ && filter_.flag == FlagFilter::any;
    QList<Photo> filtered;
    if (filter_.isDefault() && !hiding) {
        filtered = photos_;
    } else {
        const QStringList words = filter_.text.toLower().split(u' ', Qt::SkipEmptyParts);
        for (const Photo& photo : photos_)
            if (matches(photo, hiding, words)) filtered.append(photo);
    }
    QList<Photo> visible;
    if (!stacksOn_ || filter_.issue == CullIssue::similar || stackLeader_.isEmpty()) {
        visible = filtered;
    } else {
        for (const Photo& photo : std::as_const(filtered)) {
            const auto leader = stackLeader_.constFind(photo.id);
            if (leader == stackLeader_.constEnd() || *leader == photo.id || openStacks_.contains(*leader))
                visible.append(photo);
        }
    }
    visibleCache_.filtered = std::move(filtered);
    visibleCache_.visible = std::move(visible);
    visibleCache_.valid = true;
    return visibleCache_;
}

QList<Photo> AppModel::visiblePhotos() const { return visibleCache().visible; }

QList<Photo> AppModel::filteredPhotos() const { return visibleCache().filtered; }

bool AppModel::matchesFilter(const Photo& photo, bool hideRejectedPhotos) const {
    return matches(photo, hideRejectedPhotos, filter_.text.toLower().split(u' ', Qt::SkipEmptyParts));
}

bool AppModel::matches(const Photo& photo, bool hideRejectedPhotos, const QStringList& words) const {
    if (hideRejectedPhotos && photo.flag == -1) return false;
    if (!passes(filter_.flag, photo.flag)) return false;
    if (photo.rating < filter_.minRating) return false;
    if (filter_.label && photo.colorLabel != filter_.label) return false;
    if (filter_.place && !filter_.place->contains(photo.id)) return false;
    if (filter_.editedOnly && !isEdited(photo)) return false;
    if (filter_.issue) {
        const QSet<QString>& found = *filter_.issue == CullIssue::similar ? similarIDs_
                                     : *filter_.issue == CullIssue::blink ? blinkIDs_
                                                                          : softIDs_;
        if (!found.contains(photo.id)) return false;
    }
    if (words.isEmpty()) return true;
    const QString& text = searchText(photo);
    for (const QString& word : words)
        if (!text.contains(word)) return false;
    return true;
}

const QString& AppModel::searchText(const Photo& photo) const {
    auto it = searchText_.find(photo.id);
    if (it == searchText_.end()) {
        const QString text = photo.fileName + u' ' + photo.camera.value_or(QString()) + u' ' +
                             photo.lens.value_or(QString()) + u' ' + photo.keywords + u' ' + photo.autoKeywords;
        it = searchText_.insert(photo.id, text.toLower());
    }
    return *it;
}

bool AppModel::isEdited(const Photo& photo) const {
    const auto it = recipes_.constFind(photo.id);
    return it != recipes_.constEnd() && !it->isUnedited();
}

void AppModel::toggleStack(const QString& leaderID) {
    if (!openStacks_.remove(leaderID)) openStacks_.insert(leaderID);
    emit openStacksChanged();
    visibleListChanged();
}

qint64 AppModel::rejectedCount() const {
    qint64 count = 0;
    for (const Photo& photo : photos_) count += photo.flag == -1;
    return count;
}

bool AppModel::compareByKey(const Photo& a, const Photo& b, bool ascending) const {
    return PhotoSort::before(a, b, sortKey_, ascending, loadRank_);
}

void AppModel::sortPhotos() {
    QList<Photo> photos = photos_;
    photos_.clear(); // so the sort below owns the only copy and moves instead of copying
    PhotoSort::sort(photos, sortKey_, sortAscending_, loadRank_);
    setPhotosList(std::move(photos), false);
}

} // namespace lumivale
