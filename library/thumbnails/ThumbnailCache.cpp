/*
 * Keeps thumbnails as JPEG files whose names alone tell the photo, its file time and plain or
 * edited, so no index has to be kept in step. cachedThumbnail builds those names, reads what is
 * there and falls back to decoding the original; makeThumbnail renders afresh whenever the recipe
 * holds edits. Both write their result back for later calls. The folder path is the one setting
 * shared between threads, guarded by a lock, and it is read again for each file name.
 */
#include "thumbnails/ThumbnailCache.h"

#include "imageio/BitmapDecoder.h"
#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"
#include "render/GeometryMode.h"
#include "render/LanczosScale.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "render/Thumbnailer.h"
#include "support/AppPaths.h"
#include "support/Fnv1a.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lumivale::Thumbnailer {

namespace {

constexpr int thumbnailSize = 480;
constexpr int renderSize = 2 * thumbnailSize;
constexpr double quality = 0.8;

struct FolderSetting {
    std::mutex lock;
    // Unset until folder or setFolder is first called; when setFolder comes first, the default
    // folder is never made.
    std::optional<QString> path;
};

// Never deleted, so no destructor runs at exit and a thread still working then finds the lock
// intact.
FolderSetting& folderSetting() {
    static FolderSetting* setting = new FolderSetting;  // lives for the process
    return *setting;
}

// Ids are upper-case UUIDs; anything else must not reach the file system as a path.
bool isPlainName(const QString& id) {
    if (id.isEmpty() || id.size() > 64) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

QString safeName(const QString& id) {
    if (isPlainName(id)) return id;
    const QByteArray bytes = id.toUtf8();
    return QStringLiteral("id-") + QString::number(fnv1a64({bytes.constData(), std::size_t(bytes.size())}), 16);
}

// An invalid time counts as 0, so a photo without one still gets a steady file name; 1999 ms gives
// 1.
qint64 wholeSeconds(const QDateTime& time) {
    if (!time.isValid()) return 0;
    return time.toMSecsSinceEpoch() / 1000;  // toward zero
}

// Written whole or not at all; a cache folder removed meanwhile (the system purges caches) is made again.
void store(const Image& image, const QString& path) {
    // The write is tried first, so the folder is made only after a failure. This is also what
    // creates a folder given to setFolder, which only records the path. A second failure is
    // ignored: the caller still has its picture.
    if (writeJPEG(image, path, quality)) return;
    if (QDir().mkpath(QFileInfo(path).absolutePath())) writeJPEG(image, path, quality);
}

std::optional<Image> readCacheFile(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    return BitmapDecoder::decode(path);
}

// The picture as an 8-bit sRGB bitmap holds it (clamped, rounded), back in the working space, alpha 1.
Image asBitmap(const Image& image) {
    // The pixels start out uninitialized, so the loop has to write all four channels, alpha
    // included.
    Image out = Image::uninitialized(image.extent(), 4);
    if (out.isEmpty()) return image;
    const int c = image.channels();
    imaging::parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = image.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < image.width(); ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    // Without four channels the first value of the pixel serves for red, green and
                    // blue.
                    const float v = s[std::size_t(x) * c + (c == 4 ? ch : 0)];
                    // For example, an encoded 0.5 becomes 127.5, rounds to level 128 and is
                    // decoded from 128/255.
                    const float level = std::round(std::clamp(imaging::srgbEncode(v), 0.0f, 1.0f) * 255.0f);
                    d[4 * x + ch] = float(imaging::srgbDecodeExact(level / 255.0));
                }
                d[4 * x + 3] = 1.0f;
            }
        }
    });
    return out;
}

} // namespace

QString folder() {
    FolderSetting& setting = folderSetting();
    // Held until the path has been copied into the return value, since setFolder may replace it
    // from another thread.
    const std::lock_guard<std::mutex> hold(setting.lock);
    if (!setting.path) {
        setting.path = AppPaths::cacheFolder() + QStringLiteral("/thumbs");
        QDir().mkpath(*setting.path);
    }
    return *setting.path;
}

void setFolder(const QString& path) {
    FolderSetting& setting = folderSetting();
    const std::lock_guard<std::mutex> hold(setting.lock);
    setting.path = path;
}

// An id "AB-1" modified at 12999 ms gives "AB-1-12-e.jpg" when edited.
QString fileURL(const Photo& photo, bool edited) {
    QString name = safeName(photo.id) + QLatin1Char('-') + QString::number(wholeSeconds(photo.modifiedAt));
    if (edited) name += QStringLiteral("-e");
    return folder() + QLatin1Char('/') + name + QStringLiteral(".jpg");
}

std::optional<Image> cachedThumbnail(const Photo& photo) {
    for (bool edited : {true, false})
        if (auto image = readCacheFile(fileURL(photo, edited))) return image;
    std::optional<Image> image = downsampledImage(photo.filePath(), thumbnailSize, false);
    if (!image) return std::nullopt;
    store(*image, fileURL(photo, false));
    return image;
}

bool hasEditedThumbnail(const Photo& photo) { return QFileInfo::exists(fileURL(photo, true)); }

void removeEditedThumbnail(const Photo& photo) { QFile::remove(fileURL(photo, true)); }

std::optional<Image> makeThumbnail(const Photo& photo, const EditRecipe& recipe) {
    const QString target = fileURL(photo, true);
    if (recipe.isUnedited()) {
        // The removal must come first: cachedThumbnail prefers the edited file and would otherwise
        // return the picture of the earlier edits.
        removeEditedThumbnail(photo);
        return cachedThumbnail(photo);
    }
    const std::shared_ptr<PhotoSource> source = PhotoSource::open(photo.filePath());
    if (!source) return std::nullopt;
    source->prepareAIMasks(recipe);
    const double longSide = std::max(source->orientedSize().width, source->orientedSize().height);
    // A long side of 6000 gives 960 / 6000 = 0.16, and the Lanczos step then halves the result;
    // one of 700 is rendered at full size, never enlarged.
    const double scale = longSide > renderSize ? renderSize / longSide : 1.0;
    const std::optional<Image> rendered = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, scale);
    if (!rendered || rendered->isEmpty()) return std::nullopt;
    const Image bitmap = asBitmap(Renderer::lanczosScale(*rendered, thumbnailSize));
    store(bitmap, target);
    return bitmap;
}

} // namespace lumivale::Thumbnailer
