#include "model/ThumbnailSource.h"

#include "imageio/ColorProfile.h"
#include "thumbnails/ThumbnailCache.h"

namespace lumivale {

ThumbnailSource::~ThumbnailSource() = default;

std::optional<QImage> ThumbnailerSource::render(const Photo& photo, const EditRecipe& recipe) {
    return toImage(Thumbnailer::makeThumbnail(photo, recipe));
}

std::optional<QImage> ThumbnailerSource::stored(const Photo& photo) {
    return toImage(Thumbnailer::cachedThumbnail(photo));
}

bool ThumbnailerSource::hasEdited(const Photo& photo) { return Thumbnailer::hasEditedThumbnail(photo); }

std::optional<QImage> ThumbnailerSource::toImage(const std::optional<Image>& picture) {
    if (!picture || picture->isEmpty()) return std::nullopt;
    const bool grey = picture->channels() == 1;
    QImage image(picture->width(), picture->height(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return std::nullopt;
    const int bytesPerRow = picture->width() * (grey ? 1 : 3);
    if (image.bytesPerLine() == bytesPerRow) {
        ColorProfile::toSrgb8(*picture, 0, picture->height(), image.bits());
    } else {
        for (int y = 0; y < picture->height(); ++y) ColorProfile::toSrgb8(*picture, y, 1, image.scanLine(y));
    }
    return image;
}

} // namespace lumivale
