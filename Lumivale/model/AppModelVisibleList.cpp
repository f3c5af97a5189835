// TBB first: Qt defines "emit" as a macro, which TBB uses as a name.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/AppModel.h"

#include "model/PhotoSort.h"

#include <algorithm>

namespace lumivale {

const AppModel::VisibleCache& AppModel::visibleCache() const {
    // Rebuilt on the first read after any of its inputs changed; every such change fires
    // visiblePhotosChanged, so readers always see the list as the inputs are now.
    if (visibleCache_.valid) return visibleCache_;
    const bool hiding = hideRejected_ && filter_.flag == FlagFilter::any;
    // Positions first, photos copied once into lists of the right size.
    auto gather = [](const QList<Photo>& from, const std::vector<qsizetype>& positions) {
        QList<Photo> list;
        list.reserve(qsizetype(positions.size()));
        for (qsizetype i : positions) list.append(from[i]);
        return list;
    };
    QList<Photo> filtered;
    if (filter_.isDefault() && !hiding) {
        filtered = photos_;
    } else {
        const QStringList words = filter_.text.toLower().split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && !searchTextsValid_) {
            searchTexts_.clear();
            searchTexts_.reserve(size_t(photos_.size()));
            for (const Photo& photo : photos_) searchTexts_.push_back(searchText(photo));
            searchTextsValid_ = true;
        }
        // Each photo is tested on its own against data nobody writes meanwhile (this runs on the UI
        // thread, which alone changes the model), so the tests may run side by side.
        std::vector<char> passes(size_t(photos_.size()), 0);
        tbb::parallel_for(tbb::blocked_range<qsizetype>(0, photos_.size(), 2048), [&](const auto& range) {
            for (qsizetype i = range.begin(); i != range.end(); ++i) {
                if (!passesConditions(photos_[i], hiding)) continue;
                passes[size_t(i)] = std::all_of(words.begin(), words.end(), [&](const QString& word) {
                    return searchTexts_[size_t(i)].contains(word);
                });
            }
        });
        std::vector<qsizetype> passing;
        for (qsizetype i = 0; i < photos_.size(); ++i)
            if (passes[size_t(i)]) passing.push_back(i);
        filtered = gather(photos_, passing);
    }
    QList<Photo> visible;
    if (!stacksOn_ || filter_.issue == CullIssue::similar || stackLeader_.isEmpty()) {
        visible = filtered;
    } else {
        std::vector<qsizetype> shown;
        for (qsizetype i = 0; i < filtered.size(); ++i) {
            const auto leader = stackLeader_.constFind(filtered[i].id);
            if (leader == stackLeader_.constEnd() || *leader == filtered[i].id || openStacks_.contains(*leader))
                shown.push_back(i);
        }
        visible = shown.size() == size_t(filtered.size()) ? filtered : gather(filtered, shown);
    }
    visibleCache_.filtered = std::move(filtered);
    visibleCache_.visible = std::move(visible);
    visibleCache_.valid = true;
    return visibleCache_;
}

QList<Photo> AppModel::visiblePhotos() const { return visibleCache().visible; }

QList<Photo> AppModel::filteredPhotos() const { return visibleCache().filtered; }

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
    visibleCache_ = VisibleCache();
    QList<Photo> photos = std::move(photos_);
    photos_.clear();
    PhotoSort::sort(photos, sortKey_, sortAscending_, loadRank_);
    setPhotosList(std::move(photos), false);
}

} // namespace lumivale
