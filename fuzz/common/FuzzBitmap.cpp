/*
 * Puts the input in the scratch folder once, then hands that same path to each reader in turn. A
 * reader may refuse the file, so an absent result passes; a picture that is given must meet the
 * size checks, or require aborts.
 */
#include "common/FuzzBitmap.h"

#include "common/FuzzInput.h"

#include "imageio/BitmapDecoder.h"
#include "imageio/ImageProperties.h"
#include "render/Thumbnailer.h"

#include <algorithm>

namespace lumivale::fuzz {

namespace {

// A maximum of 0 sets no limit, so a full decode need only be non-empty.
void requireFitted(const std::optional<Image>& image, int maximum) {
    if (!image) return;
    require(!image->isEmpty(), "a decoded picture is not empty");
    if (maximum > 0) require(std::max(image->width(), image->height()) <= maximum, "a reduced picture fits");
}

} // namespace

void readPicture(const QByteArray& bytes, const QString& name) {
    const QString path = writeScratch(name, bytes);
    readImageProperties(path);
    if (const auto info = BitmapDecoder::probe(path)) {
        require(info->width > 0 && info->height > 0, "a probed picture has a size");
        requireFitted(BitmapDecoder::decode(path), 0);
        requireFitted(BitmapDecoder::decode(path, 64), 64);
    }
    requireFitted(Thumbnailer::downsampledImage(path, 96, false), 96);
}

} // namespace lumivale::fuzz
