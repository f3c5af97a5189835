#include "browser/ThumbnailLoader.h"

#include "imaging/BufferPool.h"
#include "model/AppModel.h"

#include <QThread>
#include <algorithm>

namespace lumivale {

ThumbnailLoader::ThumbnailLoader(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    // Enough to keep every decoding thread busy; more would only fix cells that may scroll away.
    maxInFlight_ = std::max(4, QThread::idealThreadCount());
    connect(&model_, &AppModel::thumbVersionChanged, this, &ThumbnailLoader::versionsChanged);
}

QString ThumbnailLoader::key(const QString& id, qint64 version) { return id + u'-' + QString::number(version); }

QString ThumbnailLoader::key(const QString& id) const { return key(id, model_.thumbVersion().value(id, 0)); }

void ThumbnailLoader::setWanted(const QList<Photo>& photos) {
    wanted_ = photos;
    wantedIndex_.clear();
    wantedIndex_.reserve(photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) wantedIndex_.insert(photos[i].id, i);
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (wantedIndex_.contains(it.key())) ++it;
        else it = shown_.erase(it);
    }
    queue_.clear();
    for (const Photo& photo : std::as_const(wanted_)) {
        const QString k = key(photo.id);
        const auto shown = shown_.constFind(photo.id);
        if (shown != shown_.constEnd() && shown->key == k) continue;
        if (inFlight_.value(photo.id) == k) continue;
        queue_.push_back(photo.id);
    }
    pump();
}

const QImage* ThumbnailLoader::image(const QString& id) const {
    const auto shown = shown_.constFind(id);
    if (shown == shown_.constEnd() || shown->image.isNull()) return nullptr;
    return &shown->image;
}

bool ThumbnailLoader::failed(const QString& id) const {
    const auto shown = shown_.constFind(id);
    return shown != shown_.constEnd() && !shown->key.isEmpty() && shown->image.isNull();
}

namespace {

// Halves an 8-bit RGB picture by averaging each 2 by 2 block, straight into the painter's 32-bit format:
// Qt's smooth scaling would first convert the whole picture to that format, a large buffer per cell. The
// half lives only until it is scaled, in a pooled buffer.
QImage halved(const QImage& image) {
    const int w = image.width() / 2, h = image.height() / 2;
    auto* pixels = static_cast<uchar*>(imaging::BufferPool::tryTake(std::size_t(w) * h * 4));
    if (!pixels) return {};
    const auto release = [](void* p) { imaging::LargeBufferRelease()(p); };
    QImage half(pixels, w, h, qsizetype(w) * 4, QImage::Format_RGB32, release, pixels);
    for (int y = 0; y < h; ++y) {
        const uchar* a = image.constScanLine(2 * y);
        const uchar* b = image.constScanLine(2 * y + 1);
        auto* out = reinterpret_cast<QRgb*>(half.scanLine(y));
        for (int x = 0; x < w; ++x, a += 6, b += 6) {
            out[x] = qRgb((a[0] + a[3] + b[0] + b[3] + 2) / 4, (a[1] + a[4] + b[1] + b[4] + 2) / 4,
                          (a[2] + a[5] + b[2] + b[5] + 2) / 4);
        }
    }
    return half;
}

} // namespace

const QImage* ThumbnailLoader::scaled(const QString& id, const QSize& size) {
    const auto shown = shown_.find(id);
    if (shown == shown_.end() || shown->image.isNull() || size.isEmpty()) return nullptr;
    if (shown->scaled.size() != size) {
        const QImage& image = shown->image;
        const bool halve = image.format() == QImage::Format_RGB888 && image.width() >= 2 * size.width() &&
                           image.height() >= 2 * size.height();
        shown->scaled = (halve ? halved(image) : image)
                            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return &shown->scaled;
}

void ThumbnailLoader::versionsChanged() {
    // Only cells whose key moved load again.
    bool queued = false;
    for (const Photo& photo : std::as_const(wanted_)) {
        const QString k = key(photo.id);
        const auto shown = shown_.constFind(photo.id);
        if (shown != shown_.constEnd() && shown->key == k) continue;
        if (inFlight_.value(photo.id) == k) continue;
        if (std::find(queue_.begin(), queue_.end(), photo.id) != queue_.end()) continue;
        queue_.push_back(photo.id);
        queued = true;
    }
    if (queued) pump();
}

void ThumbnailLoader::pump() {
    while (!queue_.empty() && int(inFlight_.size()) < maxInFlight_) {
        const QString id = queue_.front();
        queue_.pop_front();
        const auto at = wantedIndex_.constFind(id);
        if (at == wantedIndex_.constEnd()) continue; // scrolled away before its turn
        if (inFlight_.contains(id)) continue;        // the older key's answer comes first
        start(wanted_[*at], key(id));
    }
}

void ThumbnailLoader::start(const Photo& photo, const QString& k) {
    ++requestsMade_;
    QFuture<std::optional<QImage>> future = model_.thumbnail(photo);
    if (future.isFinished()) {
        // From the model's memory: shown at once, without a round through the event loop.
        finish(photo.id, k, future.result());
        return;
    }
    inFlight_.insert(photo.id, k);
    future.then(this, [this, id = photo.id, k](std::optional<QImage> image) {
        inFlight_.remove(id);
        finish(id, k, std::move(image));
        pump();
    });
}

void ThumbnailLoader::finish(const QString& id, const QString& k, std::optional<QImage> image) {
    if (!wantedIndex_.contains(id)) return;
    Shown& shown = shown_[id];
    shown.key = k;
    shown.image = image ? std::move(*image) : QImage();
    shown.scaled = QImage();
    Q_EMIT loaded(id);
    // The photo's version moved while this load ran: its newer key waits in the queue or goes there now.
    if (k != key(id) && std::find(queue_.begin(), queue_.end(), id) == queue_.end()) queue_.push_back(id);
}

} // namespace lumivale
