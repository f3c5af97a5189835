// TBB first: Qt defines "emit" as a macro, which TBB uses as a name.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/AppModel.h"

#include "model/PhotoSort.h"

#include <algorithm>
#include <numeric>

namespace lumivale {

const AppModel::VisibleCache& AppModel::visibleCache() const {
    // Rebuilt on the first read after any of its inputs changed; every such change fires
    // visiblePhotosChanged, so readers always see the list as the inputs are now.
    if (visibleCache_.valid) return visibleCache_;
    const bool hiding = hideRejected_ && filter_.flag == FlagFilter::any;
    const qsizetype count = photos_.size();
    std::vector<qsizetype> filtered;
    if (filter_.isDefault() && !hiding) {
        filtered.resize(size_t(count));
        std::iota(filtered.begin(), filtered.end(), qsizetype(0));
    } else {
        const QStringList words = filter_.text.toLower().split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && !searchTextsValid_) {
            searchTexts_.clear();
            searchTexts_.reserve(size_t(count));
            for (const Photo& photo : photos_) searchTexts_.push_back(searchText(photo));
            searchTextsValid_ = true;
        }
        // Each photo is tested on its own against data nobody writes meanwhile (this runs on the UI
        // thread, which alone changes the model), so the tests may run side by side.
        std::vector<char> passes(size_t(count), 0);
        tbb::parallel_for(tbb::blocked_range<qsizetype>(0, count, 2048), [&](const auto& range) {
            for (qsizetype i = range.begin(); i != range.end(); ++i) {
                if (!passesConditions(photos_[i], hiding)) continue;
                passes[size_t(i)] = std::all_of(words.begin(), words.end(), [&](const QString& word) {
                    return searchTexts_[size_t(i)].contains(word);
                });
            }
        });
        for (qsizetype i = 0; i < count; ++i)
            if (passes[size_t(i)]) filtered.push_back(i);
    }
    std::vector<qsizetype> visible;
    if (!stacksOn_ || filter_.issue == CullIssue::similar || stackLeader_.isEmpty()) {
        visible = filtered;
    } else {
        visible.reserve(filtered.size());
        for (qsizetype i : filtered) {
            const QString& id = photos_[i].id;
            const auto leader = stackLeader_.constFind(id);
            if (leader == stackLeader_.constEnd() || *leader == id || openStacks_.contains(*leader))
                visible.push_back(i);
        }
    }
    visibleCache_.filtered = std::move(filtered);
    visibleCache_.visible = std::move(visible);
    visibleCache_.valid = true;
    return visibleCache_;
}

QList<Photo> AppModel::photosAt(const std::vector<qsizetype>& positions) const {
    // Positions rise and are distinct, so as many as there are photos are all of them.
    if (qsizetype(positions.size()) == photos_.size()) return photos_;
    QList<Photo> list;
    list.reserve(qsizetype(positions.size()));
    for (qsizetype i : positions) list.append(photos_[i]);
    return list;
}

QList<Photo> AppModel::visiblePhotos() const { return photosAt(visibleCache().visible); }

QList<Photo> AppModel::filteredPhotos() const { return photosAt(visibleCache().filtered); }

const std::vector<qsizetype>& AppModel::visiblePositions() const { return visibleCache().visible; }

qsizetype AppModel::visibleRow(const QString& id) const {
    const qsizetype at = indexOf(id);
    if (at < 0) return -1;
    const std::vector<qsizetype>& visible = visibleCache().visible;
    const auto found = std::lower_bound(visible.begin(), visible.end(), at);
    return found != visible.end() && *found == at ? qsizetype(found - visible.begin()) : -1;
}

bool AppModel::matchesFilter(const Photo& photo, bool hideRejectedPhotos) const {
    if (!passesConditions(photo, hideRejectedPhotos)) return false;
    const QString text = searchText(photo);
    for (const QString& word : filter_.text.toLower().split(u' ', Qt::SkipEmptyParts))
        if (!text.contains(word)) return false;
    return true;
}

bool AppModel::passesConditions(const Photo& photo, bool hideRejectedPhotos) const {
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
    return true;
}

QString AppModel::searchText(const Photo& photo) {
    // Joined with spaces, so a word never spans the end of one field and the start of the next.
    return (photo.fileName + u' ' + photo.camera.value_or(QString()) + u' ' + photo.lens.value_or(QString()) + u' ' +
            photo.keywords + u' ' + photo.autoKeywords)
        .toLower();
}

bool AppModel::isEdited(const Photo& photo) const {
    const auto it = recipes_.constFind(photo.id);
    return it != recipes_.constEnd() && !(*it)->isUnedited();
}

void AppModel::toggleStack(const QString& leaderID) {
    if (!openStacks_.remove(leaderID)) openStacks_.insert(leaderID);
    Q_EMIT openStacksChanged();
    visibleListChanged();
}

qint64 AppModel::rejectedCount() const {
    if (!rejectedCache_) {
        qint64 count = 0;
        for (const Photo& photo : photos_) count += photo.flag == -1;
        rejectedCache_ = count;
    }
    return *rejectedCache_;
}

bool AppModel::compareByKey(const Photo& a, const Photo& b, bool ascending) const {
    return PhotoSort::before(a, b, sortKey_, ascending, loadRank_);
}

void AppModel::sortPhotos() {
    // The sort below moves the photos; with no other list sharing them, nothing is copied.
    QList<Photo> photos = std::move(photos_);
    photos_.clear();
    PhotoSort::sort(photos, sortKey_, sortAscending_, loadRank_);
    setPhotosList(std::move(photos), false);
}

} // namespace lumivale
