/*
 * Serves thumbnails by passing each call to Thumbnailer and converting the pictures it returns
 * with toImage(). The base class supplies defaults for the two optional members, so a source
 * without files need not override them.
 */
#include "model/ThumbnailSource.h"

#include "imageio/ColorProfile.h"
#include "imageio/RawFile.h"
#include "thumbnails/ThumbnailCache.h"

#include <QFileInfo>

namespace lumivale {

ThumbnailSource::~ThumbnailSource() = default;

bool ThumbnailSource::rawDataReadable(const Photo&) { return true; }

void ThumbnailSource::removeEdited(const Photo&) {}

std::optional<QImage> ThumbnailerSource::render(const Photo& photo, const EditRecipe& recipe) {
    return toImage(Thumbnailer::makeThumbnail(photo, recipe));
}

std::optional<QImage> ThumbnailerSource::stored(const Photo& photo) {
    return toImage(Thumbnailer::cachedThumbnail(photo));
}

bool ThumbnailerSource::hasEdited(const Photo& photo) { return Thumbnailer::hasEditedThumbnail(photo); }

void ThumbnailerSource::removeEdited(const Photo& photo) { Thumbnailer::removeEditedThumbnail(photo); }

bool ThumbnailerSource::rawDataReadable(const Photo& photo) {
    // A file that isn't there says nothing about its RAW data.
    const QString path = photo.url();
    return !QFileInfo::exists(path) || RawFile::dataLooksReadable(path);
}

std::optional<QImage> ThumbnailerSource::toImage(const std::optional<Image>& picture) {
    // A missing picture, an empty one and a failed allocation all end as none.
    if (!picture || picture->isEmpty()) return std::nullopt;
    const bool grey = picture->channels() == 1;
    QImage image(picture->width(), picture->height(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return std::nullopt;
    const int bytesPerRow = picture->width() * (grey ? 1 : 3);
    // QImage pads rows to a multiple of four bytes, while the conversion of several rows writes
    // them without gaps. At 100 RGB pixels a row is 300 bytes and one call does; at 101 it is 303
    // padded to 304, so rows go one by one.
    if (image.bytesPerLine() == bytesPerRow) {
        ColorProfile::toSrgb8(*picture, 0, picture->height(), image.bits());
    } else {
        for (int y = 0; y < picture->height(); ++y) ColorProfile::toSrgb8(*picture, y, 1, image.scanLine(y));
    }
    return image;
}

} // namespace lumivale
