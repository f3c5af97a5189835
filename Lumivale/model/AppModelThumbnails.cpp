#include "model/AppModel.h"

#include "model/ThumbnailSource.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace lumivale {

namespace {

// The cache counts in units of 256 KB: it holds at most 800 images and at most 200 MB of pixels, so the
// library stays within its memory budget however many photos are scrolled past. A usual thumbnail (480 by
// 320, three bytes a pixel) takes two units, a larger one more, a small one one.
constexpr qsizetype thumbnailUnit = 256 * 1024;

qsizetype thumbnailCost(const QImage& image) {
    return std::max<qsizetype>(1, (image.sizeInBytes() + thumbnailUnit - 1) / thumbnailUnit);
}

} // namespace

bool AppModel::keepThumbnail(const QString& id, const QImage& image, quint64 generation) {
    if (departedIDs_.contains(id) || thumbGeneration_.value(id) != generation) return false;
    thumbCache_.insert(id, new QImage(image), thumbnailCost(image));
    return true;
}

void AppModel::refreshThumbnail(const QString& id) { refreshThumbnails({id}); }

void AppModel::refreshThumbnails(const QList<QString>& ids) {
    if (ids.size() <= thumbnailTurn) return renderThumbnails(ids);
    // A change to many photos hands their renders out a part per turn of the event loop, in the order given
    // (the visible order: the top rows first), so that the change itself stays one short pass. A photo
    // stays stale until its part comes; one changed again meanwhile is rendered once, from its newest recipe.
    if (thumbQueue_.isEmpty()) thumbQueue_ = ids; // shared with the caller's list, not copied
    else thumbQueue_.append(ids);
    if (thumbQueueRunning_) return;
    thumbQueueRunning_ = true;
    ++pendingWork_;
    QMetaObject::invokeMethod(this, &AppModel::nextThumbnails, Qt::QueuedConnection);
}

void AppModel::nextThumbnails() {
    const qsizetype end = std::min(thumbQueue_.size(), thumbQueueAt_ + thumbnailTurn);
    QList<QString> part;
    part.reserve(end - thumbQueueAt_);
    for (qsizetype i = thumbQueueAt_; i < end; ++i)
        if (staleThumbs_.contains(thumbQueue_[i])) part.append(thumbQueue_[i]);
    thumbQueueAt_ = end;
    renderThumbnails(part);
    if (thumbQueueAt_ < thumbQueue_.size()) {
        QMetaObject::invokeMethod(this, &AppModel::nextThumbnails, Qt::QueuedConnection);
        return;
    }
    thumbQueue_.clear();
    thumbQueueAt_ = 0;
    thumbQueueRunning_ = false;
    workCameBack();
}

void AppModel::renderThumbnails(const QList<QString>& ids) {
    // A slice of photos per task: a task each would be a queued answer and a signal each, on the UI
    // thread, for a change to many photos.
    const qsizetype slice = std::clamp<qsizetype>(ids.size() / 32, 1, 16);
    struct Render {
        Photo photo;
        std::shared_ptr<const EditRecipe> recipe;
        quint64 generation = 0; // two refreshes may overlap; only the newest one started is put in place
    };
    using Rendered = std::vector<std::pair<QString, std::pair<quint64, QImage>>>;
    std::vector<Render> renders;
    const auto send = [this](std::vector<Render> work) {
        auto source = thumbnailSource_;
        inBackground(
            utilityPool_,
            [source, work = std::move(work)] {
                Rendered done;
                for (const Render& render : work)
                    if (auto image = source->render(render.photo, *render.recipe))
                        done.push_back({render.photo.id, {render.generation, std::move(*image)}});
                return done;
            },
            [this](Outcome<Rendered> outcome) {
                if (!outcome.ok()) return;
                bool kept = false;
                for (const auto& [id, image] : *outcome.value) {
                    if (!keepThumbnail(id, image.second, image.first)) continue;
                    ++thumbVersion_[id];
                    kept = true;
                }
                if (kept) Q_EMIT thumbVersionChanged();
            });
    };
    for (const QString& id : ids) {
        staleThumbs_.remove(id);
        const qsizetype at = indexOf(id);
        if (at < 0) continue;
        renders.push_back({std::as_const(photos_)[at], recipeState(id), ++thumbGeneration_[id]});
        if (qsizetype(renders.size()) == slice) send(std::exchange(renders, {}));
    }
    if (!renders.empty()) send(std::move(renders));
}

void AppModel::finishThumbnailsAtQuit() {
    QStringList ids(staleThumbs_.begin(), staleThumbs_.end());
    std::sort(ids.begin(), ids.end());
    if (selectedID_ && ids.removeOne(*selectedID_)) ids.prepend(*selectedID_);
    staleThumbs_.clear();
    QElapsedTimer spent;
    spent.start();
    for (const QString& id : std::as_const(ids)) {
        const qsizetype at = indexOf(id);
        if (at < 0) continue;
        const Photo photo = std::as_const(photos_)[at];
        if (spent.elapsed() < quitThumbnailsMs_ && thumbnailSource_->render(photo, recipe(id))) continue;
        thumbnailSource_->removeEdited(photo);
    }
}

QFuture<std::optional<QImage>> AppModel::thumbnail(const Photo& photo) {
    lookAtRawData(photo);
    if (const QImage* cached = thumbCache_.object(photo.id))
        return QtFuture::makeReadyFuture(std::optional<QImage>(*cached));
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    promise->start();
    ++thumbnailsLoading_;
    QFuture<std::optional<QImage>> future = promise->future();
    const quint64 generation = thumbGeneration_.value(photo.id);
    const auto entry = recipes_.constFind(photo.id);
    if (entry == recipes_.constEnd() || (*entry)->isUnedited()) {
        readStoredThumbnail(photo, generation, promise);
        return future;
    }
    auto source = thumbnailSource_;
    std::shared_ptr<const EditRecipe> rendered = *entry;
    inBackground(
        utilityPool_,
        [source, photo, rendered]() -> std::optional<QImage> {
            // An edited rendering already on disk is read like any stored thumbnail.
            if (source->hasEdited(photo)) return std::nullopt;
            return source->render(photo, *rendered);
        },
        [this, photo, generation, promise](Outcome<std::optional<QImage>> outcome) {
            if (outcome.ok() && *outcome.value) {
                keepThumbnail(photo.id, **outcome.value, generation);
                deliverThumbnail(promise, std::move(*outcome.value));
                return;
            }
            readStoredThumbnail(photo, generation, promise);
        });
    return future;
}

void AppModel::deliverThumbnail(const ThumbnailPromise& promise, std::optional<QImage> image) {
    promise->addResult(std::move(image));
    promise->finish();
    if (--thumbnailsLoading_ > 0 || !analysisWaiting_) return;
    // Checked again after the views' answers to this one have run: they may ask for the next thumbnails.
    resumeAnalysisLater();
}

void AppModel::lookAtRawData(const Photo& photo) {
    if (!photo.isRaw || offlineFolders_.contains(photo.folder)) return;
    const QString file = photo.url();
    if (rawLookedAt_.contains(file)) return;
    rawLookedAt_.insert(file);
    auto source = thumbnailSource_;
    inBackground(
        utilityPool_, [source, photo] { return source->rawDataReadable(photo); },
        [this, file](Outcome<bool> outcome) {
            if (!outcome.ok() || *outcome.value) return;
            // Virtual copies share the file, and with it the verdict.
            bool changed = false;
            for (const Photo& p : std::as_const(photos_))
                if (p.url() == file && !rawUnreadable_.contains(p.id)) {
                    rawUnreadable_.insert(p.id);
                    changed = true;
                }
            if (changed) Q_EMIT rawUnreadableChanged();
        });
}

void AppModel::readStoredThumbnail(const Photo& photo, quint64 generation, ThumbnailPromise promise) {
    auto source = thumbnailSource_;
    inBackground(
        userPool_, [source, photo] { return source->stored(photo); },
        [this, id = photo.id, generation, promise](Outcome<std::optional<QImage>> outcome) {
            std::optional<QImage> image = outcome.ok() ? std::move(*outcome.value) : std::nullopt;
            if (image) keepThumbnail(id, *image, generation);
            deliverThumbnail(promise, std::move(image));
        });
}

} // namespace lumivale
