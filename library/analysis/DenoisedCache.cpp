#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "analysis/DenoisedCache.h"

#include "imageio/HeifCodec.h"
#include "imaging/LargeBuffer.h"
#include "imaging/Resample.h"
#include "imaging/Warp.h"
#include "support/AppPaths.h"
#include "support/Fnv1a.h"

#include <opencv2/core.hpp>

#include <QDateTime>
#include <QHash>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <new>

namespace lumivale::DenoisedCache {

namespace {

constexpr std::size_t maxCopies = 12;
constexpr int thumbnailBands = 8;
// The full size goes in as tiles, bands of rows split in columns (all but the first band), decoded side
// by side: a zoomed part decodes the few tiles it shows, and there are many more tiles than cores, so
// that a busy core's does not hold up the rest. Each tile is an image of its own, and each image costs
// the encoder a start: fewer, taller bands keep writing an entry as quick as it was in 32 whole bands.
constexpr int pictureBands = 16;
constexpr int pictureColumns = 4;

// Half-float copies come from large buffers: mapped with huge pages, a half-size copy's 48 MB is faulted
// in a few dozen times instead of twelve thousand, which costs more than converting it.
class LargeMatAllocator : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        std::size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data && step[i] != cv::Mat::AUTO_STEP) total = step[i];
                else step[i] = total;
            }
            total *= std::size_t(sizes[i]);
        }
        auto* bytes = static_cast<uchar*>(data ? data : imaging::tryAllocateLarge(total));
        if (!bytes) throw std::bad_alloc();
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = bytes;
        u->size = total;
        if (data) u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override {
        if (!u) return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) imaging::LargeBufferRelease()(u->origdata);
        delete u;
    }
};

// Room for rows x cols half floats, from a large buffer.
cv::Mat halfFloats(int rows, int cols) {
    static const auto* allocator = new LargeMatAllocator; // never destroyed: kept copies outlive statics
    cv::Mat m;
    m.allocator = const_cast<LargeMatAllocator*>(allocator);
    m.create(rows, cols, CV_16F);
    return m;
}

// Converts `from` into `to` (both allocated, of one size) in bands of rows side by side: a half-size copy
// is 24 million values, a fifth of a second on one core.
void convertRows(const cv::Mat& from, cv::Mat& to, int type) {
    tbb::parallel_for(tbb::blocked_range<int>(0, from.rows, 64), [&](const tbb::blocked_range<int>& rows) {
        cv::Mat out = to.rowRange(rows.begin(), rows.end());
        from.rowRange(rows.begin(), rows.end()).convertTo(out, type);
    });
}

// A reduced copy in half floats: twelve level-1 copies of 24-megapixel photos take 288 MB instead of 576.
// The full size is kept as read, so that a render from it is the render from the file.
struct HalfCopy {
    int width = 0;
    int height = 0;
    cv::Mat values; // height rows of width x 4 half floats
    Image exact;    // the full size instead

    static HalfCopy of(const Image& image) {
        HalfCopy copy{image.width(), image.height(), {}, {}};
        const cv::Mat floats(image.height(), image.width() * 4, CV_32F, const_cast<float*>(image.data()));
        copy.values = halfFloats(floats.rows, floats.cols);
        convertRows(floats, copy.values, CV_16F);
        return copy;
    }
    static HalfCopy whole(const Image& image) { return {image.width(), image.height(), {}, image}; }
    Image image() const {
        if (!exact.isEmpty()) return exact;
        Image out = Image::uninitialized(Extent{0, 0, width, height});
        if (out.isEmpty()) return out;
        cv::Mat floats(height, width * 4, CV_32F, out.mutableData());
        convertRows(values, floats, CV_32F);
        return out;
    }
};

// The reduced copies: entry file name + "@" + level, most recently used first.
struct Copies {
    std::mutex lock;
    std::list<std::pair<QString, HalfCopy>> entries;
    QHash<QString, std::pair<int, int>> sizes; // entry file name: its picture's width and height

    std::optional<HalfCopy> find(const QString& key) {
        std::lock_guard guard(lock);
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == key) {
                entries.splice(entries.begin(), entries, it);
                return entries.front().second;
            }
        return std::nullopt;
    }
    void put(const QString& key, const HalfCopy& image) {
        std::lock_guard guard(lock);
        // One full-size copy at most: it is as large as eight of the others.
        const bool full = key.endsWith(QLatin1String("@0"));
        entries.remove_if([&](const auto& e) { return e.first == key || (full && e.first.endsWith(QLatin1String("@0"))); });
        // And one reduced copy in floats besides its half floats, the newest (see copyAt).
        if (!image.values.empty() && !image.exact.isEmpty())
            for (auto& e : entries)
                if (!e.second.values.empty()) e.second.exact = Image();
        entries.emplace_front(key, image);
        while (entries.size() > maxCopies) entries.pop_back();
    }
    // The entry's picture size, from its header once.
    std::optional<std::pair<int, int>> pictureSize(const QString& entry) {
        const QString fileName = QFileInfo(entry).fileName();
        {
            std::lock_guard guard(lock);
            if (const auto known = sizes.constFind(fileName); known != sizes.cend()) return *known;
        }
        const auto info = HeifCodec::readStackedInfo(entry);
        if (!info || info->width <= 0 || info->height <= 0) return std::nullopt;
        const std::pair size{info->width, info->height};
        std::lock_guard guard(lock);
        sizes.insert(fileName, size);
        return size;
    }
    void setPictureSize(const QString& fileName, int width, int height) {
        std::lock_guard guard(lock);
        sizes.insert(fileName, {width, height});
    }
    void dropPictureSize(const QString& fileName) {
        std::lock_guard guard(lock);
        sizes.remove(fileName);
    }
    void drop(const QString& fileName) {
        std::lock_guard guard(lock);
        for (int level = 0; level <= 3; ++level) {
            const QString key = fileName + "@" + QString::number(level);
            entries.remove_if([&](const auto& e) { return e.first == key; });
        }
    }
};

// Held while an entry's full size (level 0) or its half size and the copies made from it (1 to 3) are
// read; striped by entry, so that photos do not wait for one another's reads.
std::mutex& readLock(const QString& fileName, int level) {
    static std::mutex locks[16];
    return locks[(qHash(fileName) * 2 + (level > 0 ? 1u : 0u)) % 16];
}

Copies& copies() {
    static Copies cache;
    return cache;
}

std::int64_t wholeSeconds(double time) {
    if (!std::isfinite(time)) return 0;
    const double t = std::trunc(time);
    if (t >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2233720368547748e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(t);
}

Image stretched(Image image, int width, int height) {
    if (image.width() == width && image.height() == height) {
        image.setOrigin(0, 0);
        return image;
    }
    Image out = imaging::lanczosResize(image, width, height);
    out.setOrigin(0, 0);
    return out;
}

// Entries read from disk get a fresh modification time, so the size cap can drop the least recently
// used first. The key lives in the name, so the time is free to carry this.
void markUsed(const QString& entry) {
    const QByteArray path = QFile::encodeName(entry);
    ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
}

// Files written or read this recently are left for a later sweep: a job may be storing them right now.
constexpr qint64 graceSeconds = 3600;

bool isLeftover(const QFileInfo& info, const QDateTime& now) {
    const QString name = info.fileName();
    return name.startsWith(QLatin1String(".lumivale-")) && name.endsWith(QLatin1String(".tmp")) &&
           info.lastModified().secsTo(now) > graceSeconds;
}

} // namespace

int levelFor(double ratio) {
    if (!(ratio <= 0.5)) return 0;
    return ratio <= 0.125 ? 3 : ratio <= 0.25 ? 2 : 1;
}

std::optional<std::pair<int, int>> copySize(const QString& photoPath, int level) {
    const auto copy = copies().find(QFileInfo(url(photoPath)).fileName() + "@" + QString::number(level));
    if (!copy) return std::nullopt;
    return std::pair{copy->width, copy->height};
}

SweepResult sweep(const QString& entries, const QSet<QString>& mapped, const QSet<QString>& inUse, qint64 sizeCap, const QDateTime& now) {
    SweepResult result;
    const auto names = [](const QSet<QString>& paths) {
        QSet<QString> out;
        for (const QString& p : paths) out.insert(QFileInfo(p).fileName());
        return out;
    };
    const QSet<QString> mappedNames = names(mapped), usedNames = names(inUse);
    struct Entry {
        QString path;
        qint64 size;
        QDateTime used;
        bool inUse;
    };
    std::vector<Entry> kept;
    const auto drop = [&](const QString& path, qint64 size) {
        if (!QFile::remove(path)) return;
        copies().drop(QFileInfo(path).fileName());
        copies().dropPictureSize(QFileInfo(path).fileName());
        ++result.removed;
        result.freedBytes += size;
    };
    QDirIterator it(entries, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (isLeftover(info, now)) {
            drop(info.filePath(), info.size());
        } else if (info.suffix() == QLatin1String("heic") && !info.isSymLink() &&
                   info.lastModified().secsTo(now) > graceSeconds) {
            if (!mappedNames.contains(info.fileName())) drop(info.filePath(), info.size());
            else kept.push_back({info.filePath(), info.size(), info.lastModified(), usedNames.contains(info.fileName())});
        }
    }
    qint64 total = 0;
    for (const Entry& e : kept) total += e.size;
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& e : kept) {
        if (total <= sizeCap) break;
        if (e.inUse) continue;
        total -= e.size;
        drop(e.path, e.size);
    }
    result.keptBytes = total;
    return result;
}

QString folder() {
    static const QString path = AppPaths::appFolder() + QStringLiteral("/Denoised");
    return path;
}

QString entryURL(const QString& path, std::int64_t size, double modificationTime) {
    const QString key = path + "|" + QString::number(size) + "|" + QString::number(wholeSeconds(modificationTime));
    const QByteArray bytes = key.toUtf8();
    const std::uint64_t hash = fnv1a64(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return folder() + "/" + QString::number(hash, 16) + ".heic";
}

QString url(const QString& photoPath) {
    const QString path = QDir::cleanPath(QFileInfo(photoPath).absoluteFilePath());
    const QFileInfo info(path);
    std::int64_t size = 0;
    double time = 0;
    if (info.exists()) {
        size = info.size();
        const QDateTime modified = info.lastModified();
        if (modified.isValid()) time = double(modified.toMSecsSinceEpoch()) / 1000.0;
    }
    return entryURL(path, size, time);
}

void store(Image image, const QString& photoPath) {
    if (!QDir().mkpath(folder())) throw DenoisedCacheError("The folder " + folder().toStdString() + " couldn't be created.");
    const QString entry = url(photoPath);
    if (image.isEmpty() || image.channels() != 4) throw DenoisedCacheError("There is no image to store.");
    Image& clamped = image; // the caller's pixels are copied only when the caller keeps them
    float* p = clamped.mutableData();
    tbb::parallel_for(0, clamped.height(), [&](int y) {
        float* row = p + clamped.floatsPerRow() * y;
        for (int x = 0; x < clamped.width() * 4; ++x)
            if (x % 4 != 3) row[x] = row[x] > 0.0f ? (row[x] < 1.0f ? row[x] : 1.0f) : 0.0f;
    });
    // The half-size copy goes into the file as its thumbnail: previews read that instead of the whole
    // picture, four times the pixels. In bands, decoded side by side: one HEVC picture takes one core.
    const int width = clamped.width(), height = clamped.height();
    const int halfWidth = width / 2, halfHeight = height / 2;
    std::optional<Image> half;
    if (halfWidth >= 1 && halfHeight >= 1) half = imaging::lanczosResize(clamped, halfWidth, halfHeight);
    HeifCodec::WriteOptions options;
    options.thumbnail = half;
    options.thumbnailBands = thumbnailBands;
    options.bands = pictureBands;
    options.columns = pictureColumns;
    options.bitDepth = 10;
    options.quality = 92;
    options.displayP3 = true;
    options.quick = true;
    if (!HeifCodec::write(entry, std::move(image), options))
        throw DenoisedCacheError("The file " + entry.toStdString() + " couldn't be written.");
    evictScaled(photoPath);
    copies().setPictureSize(QFileInfo(entry).fileName(), width, height);
    if (half && !half->isEmpty()) copies().put(QFileInfo(entry).fileName() + "@1", HalfCopy::of(*half));
}

namespace {

// The entry's copy of that level (0 the full size), from memory or read and kept; none when the entry
// cannot be read.
std::optional<HalfCopy> copyAt(const QString& entry, int W, int H, int level) {
    const QString fileName = QFileInfo(entry).fileName();
    const QString key = fileName + "@" + QString::number(level);
    if (auto copy = copies().find(key)) return copy;
    // The full size and the half size take a while to decode: a render asking while the read ahead of
    // them runs waits for that one instead of decoding the file a second time.
    const std::lock_guard reading(readLock(fileName, level));
    if (auto copy = copies().find(key)) return copy;
    std::optional<Image> picture;
    if (level > 1)
        if (auto half = copies().find(fileName + "@1")) picture = half->image();
    if (level > 0 && !picture) {
        // The thumbnail stored with the picture is its half-size copy; the smaller ones come from it, and
        // it is kept as the level-1 copy for them. Its bands go into half floats as each comes, while the
        // others decode; a level-1 read takes the values of those half floats in its floats as well, and
        // keeps them beside, so that the render waiting for it converts nothing.
        const int hw = W / 2, hh = H / 2;
        cv::Mat halves;
        if (hw >= 1 && hh >= 1) halves = halfFloats(hh, hw * 4);
        picture = HeifCodec::decodeThumbnailBands(entry, hw, hh, [&](Image& out, int top, int rows) {
            if (out.width() != hw || out.channels() != 4 || top < 0 || rows < 1 || top + rows > halves.rows) return;
            cv::Mat floats(rows, hw * 4, CV_32F, out.mutableRow(top));
            cv::Mat band = halves.rowRange(top, top + rows);
            floats.convertTo(band, CV_16F);
            if (level == 1) band.convertTo(floats, CV_32F);
        });
        if (picture && (picture->width() != hw || picture->height() != hh)) picture.reset();
        if (picture) {
            const HalfCopy half{hw, hh, halves, level == 1 ? *picture : Image()};
            if (level > 1) copies().put(fileName + "@1", half);
            else {
                markUsed(entry);
                copies().put(key, half);
                return half;
            }
        } else {
            picture = HeifCodec::decodeThumbnail(entry, std::max(W, H) / 2); // an entry in one piece
            if (picture && (picture->width() != hw || picture->height() != hh)) picture.reset();
            if (picture && level > 1) copies().put(fileName + "@1", HalfCopy::of(*picture));
        }
    }
    if (!picture) picture = HeifCodec::decodeStacked(entry);
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return std::nullopt;
    markUsed(entry);
    const int cw = W >> level, ch = H >> level;
    if (cw < 1 || ch < 1) return HalfCopy::whole(*picture); // too small to reduce: answered uncached
    Image copy = picture->width() == cw && picture->height() == ch ? std::move(*picture)
                                                                   : imaging::lanczosResize(*picture, cw, ch);
    if (copy.isEmpty()) return std::nullopt;
    // The full size is kept too (one photo's), so a zoomed view does not decode the file again.
    const HalfCopy kept = level == 0 ? HalfCopy::whole(copy) : HalfCopy::of(copy);
    copies().put(key, kept);
    return kept;
}

} // namespace

std::optional<Image> image(const QString& photoPath, double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const int w = int(std::lround(width)), h = int(std::lround(height));
    if (w <= 0 || h <= 0 || double(w) * h > double(Image::maxPixels)) return std::nullopt;
    const QString entry = url(photoPath);
    if (!QFileInfo::exists(entry)) return std::nullopt;
    // The header gives the size, so a request served from a kept copy decodes nothing.
    const auto size = copies().pictureSize(entry);
    if (!size) return std::nullopt;
    const auto [W, H] = *size;
    const auto copy = copyAt(entry, W, H, levelFor(double(w) / W));
    if (!copy) return std::nullopt;
    return stretched(copy->image(), w, h);
}

std::optional<Image> part(const QString& photoPath, double width, double height, const Extent& wanted) {
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const int w = int(std::lround(width)), h = int(std::lround(height));
    if (w <= 0 || h <= 0 || wanted.isEmpty() || wanted.x < 0 || wanted.y < 0 || wanted.x > w - wanted.width ||
        wanted.y > h - wanted.height)
        return std::nullopt;
    const QString entry = url(photoPath);
    if (!QFileInfo::exists(entry)) return std::nullopt;
    const auto size = copies().pictureSize(entry);
    if (!size) return std::nullopt;
    const auto [W, H] = *size;
    const bool fullSize = w == W && h == H;
    if (fullSize) {
        if (const auto kept = copies().find(QFileInfo(entry).fileName() + "@0"))
            return imaging::crop(kept->image(), wanted);
        if (auto decoded = HeifCodec::decodeStacked(entry, wanted)) {
            markUsed(entry);
            return decoded;
        }
        return std::nullopt;
    }
    const auto whole = image(photoPath, width, height);
    if (!whole) return std::nullopt;
    return imaging::crop(*whole, wanted);
}

void readAhead(const QString& photoPath) {
    const QString entry = url(photoPath);
    if (!QFileInfo::exists(entry)) return;
    if (const auto size = copies().pictureSize(entry)) copyAt(entry, size->first, size->second, 1);
}

void remove(const QString& photoPath) { removeEntry(url(photoPath)); }

void removeEntry(const QString& entryPath) {
    QFile::remove(entryPath);
    copies().drop(QFileInfo(entryPath).fileName());
    copies().dropPictureSize(QFileInfo(entryPath).fileName());
}

void follow(const QString& oldPath, std::int64_t size, const QDateTime& modified, const QString& newPath) {
    const QString oldEntry = entryURL(oldPath, size, double(modified.toMSecsSinceEpoch()) / 1000.0);
    const QString newEntry = url(newPath);
    const auto present = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    if (oldEntry != newEntry && present(oldEntry) && !present(newEntry)) QFile::rename(oldEntry, newEntry);
}

void evictScaled(const QString& photoPath) {
    copies().drop(QFileInfo(url(photoPath)).fileName());
}

} // namespace lumivale::DenoisedCache
