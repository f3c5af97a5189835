#include "imageio/EmbeddedPreview.h"

#include "imageio/BitmapDecoder.h"
#include "imageio/Exiv2Support.h"
#include "imageio/JpegCodec.h"
#include "imageio/Orientation.h"
#include "imageio/TiffCodec.h"

#include <algorithm>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::EmbeddedPreview {

namespace {

std::optional<Image> decodePreview(const QString& path, int longSide, bool acceptSmaller, int orientation) {
    Exiv2Support::prepare();
    auto image = Exiv2::ImageFactory::open(Exiv2Support::localPath(path));
    if (!image.get()) return std::nullopt;
    image->readMetadata();
    if (orientation <= 0) {
        orientation = 1;
        const auto& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0 && it->toLong(0) >= 1 && it->toLong(0) <= 8)
            orientation = int(it->toLong(0));
    }
    Exiv2::PreviewManager manager(*image);
    struct Candidate {
        Exiv2::PreviewProperties properties;
        int longSide;
    };
    std::vector<Candidate> candidates;
    for (const auto& p : manager.getPreviewProperties()) {
        if (p.mimeType_ != "image/jpeg" && p.mimeType_ != "image/tiff") continue;
        int side = int(std::max(p.width_, p.height_));
        if (side == 0 && p.mimeType_ == "image/jpeg") {
            // Some previews do not state their size; their JPEG header does.
            const Exiv2::PreviewImage preview = manager.getPreviewImage(p);
            const auto info = JpegCodec::readInfo(
                QByteArray::fromRawData(reinterpret_cast<const char*>(preview.pData()), int(preview.size())));
            if (!info) continue;
            side = std::max(info->width, info->height);
        }
        if (side <= 0) continue;
        candidates.push_back({p, side});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.longSide < b.longSide; });
    const Candidate* chosen = nullptr;
    for (const Candidate& c : candidates)
        if (c.longSide >= longSide) {
            chosen = &c;
            break;
        }
    if (!chosen && acceptSmaller && !candidates.empty()) chosen = &candidates.back();
    // A preview that will not decode is skipped in favour of the next larger one.
    for (; chosen && chosen <= &candidates.back(); ++chosen) {
        const Exiv2::PreviewImage preview = manager.getPreviewImage(chosen->properties);
        const QByteArray data(reinterpret_cast<const char*>(preview.pData()), int(preview.size()));
        if (chosen->properties.mimeType_ == "image/jpeg") {
            if (auto decoded = BitmapDecoder::decodeJpeg(data, orientation, longSide)) return decoded;
        } else if (auto stored = TiffCodec::decode(data)) {
            // A preview stored as its own small TIFF directory shares the main picture's orientation.
            Image upright = Orientation::apply(BitmapDecoder::fitWithin(*stored, longSide), orientation);
            if (!upright.isEmpty()) return upright;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Image> decode(const QString& path, int longSide, bool acceptSmaller, int orientation) {
    if (longSide <= 0) return std::nullopt;
    try {
        return decodePreview(path, longSide, acceptSmaller, orientation);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lumivale::EmbeddedPreview
