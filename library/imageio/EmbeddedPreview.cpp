/*
 * Finds a picture already stored inside a file and returns it upright and shrunk, without decoding
 * the main picture. Both entry points refuse a non-positive size, turn exceptions into an empty
 * result and share one routine: it opens the file with Exiv2, settles the orientation, lists the
 * JPEG and TIFF previews by size, then tries them until one decodes. The search for the largest
 * also asks LibRaw, whose thumbnail must be larger than those listed to be taken.
 */
#include "imageio/EmbeddedPreview.h"

#include "imageio/BitmapDecoder.h"
#include "imageio/ColorProfile.h"
#include "imageio/Exiv2Support.h"
#include "imageio/JpegCodec.h"
#include "imageio/Orientation.h"
#include "imageio/RawFile.h"
#include "imageio/TiffCodec.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::EmbeddedPreview {

namespace {

// The JPEG decoder is handed orientation and size limit together; a TIFF is shrunk first and
// turned after, so that fewer pixels are moved. A quarter turn leaves the longer side as long as
// it was.
std::optional<Image> decodeCandidate(Exiv2::PreviewManager& manager, const Exiv2::PreviewProperties& properties,
                                     int longSide, int orientation) {
    const Exiv2::PreviewImage preview = manager.getPreviewImage(properties);
    const QByteArray data(reinterpret_cast<const char*>(preview.pData()), int(preview.size()));
    if (properties.mimeType_ == "image/jpeg") return BitmapDecoder::decodeJpeg(data, orientation, longSide);
    if (auto stored = TiffCodec::decode(data)) {
        // A preview stored as its own small TIFF directory shares the main picture's orientation.
        Image upright = Orientation::apply(BitmapDecoder::fitWithin(*stored, longSide), orientation);
        if (!upright.isEmpty()) return upright;
    }
    return std::nullopt;
}

// Decodes LibRaw's own thumbnail of a RAW file (its parsers find previews in maker notes that Exiv2 may
// not list), fitted within longSide; none when it is not larger than `than` on its longer side.
std::optional<Image> librawThumbnail(const QString& path, int longSide, int than, int orientation) {
    if (!RawFile::hasRawExtension(path)) return std::nullopt;
    RawFile file;
    if (!file.open(path)) return std::nullopt;
    LibRaw& raw = file.libraw();
    const auto& t = raw.imgdata.thumbnail;
    // Judged on the figures known before unpacking, so a useless thumbnail costs little: with
    // `than` 1620, one of 1620 pixels is refused, as is one of no bytes or over 256 MiB.
    if (std::max<int>(t.twidth, t.theight) <= than || t.tlength == 0 || t.tlength > (256u << 20)) return std::nullopt;
    if (t.tformat != LIBRAW_THUMBNAIL_JPEG && t.tformat != LIBRAW_THUMBNAIL_BITMAP) return std::nullopt;
    if (!file.unpackThumbnail()) return std::nullopt;
    const auto& thumb = raw.imgdata.thumbnail;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG)
        return BitmapDecoder::decodeJpeg(QByteArray(thumb.thumb, int(thumb.tlength)), orientation, longSide);
    // The bitmap is read as tightly packed 8-bit RGB: 160 x 120 needs at least 57600 bytes, and a
    // shorter buffer would be read past its end.
    if (thumb.tcolors != 3 || std::size_t(thumb.tlength) < std::size_t(thumb.twidth) * thumb.theight * 3)
        return std::nullopt;
    Image rgb = ColorProfile::importPixels(thumb.thumb, thumb.twidth, thumb.theight, std::size_t(thumb.twidth) * 3, 3,
                                           ColorProfile::SampleType::uint8, {});
    Image upright = Orientation::apply(BitmapDecoder::fitWithin(rgb, longSide), orientation);
    if (upright.isEmpty()) return std::nullopt;
    return upright;
}

std::optional<Image> decodePreview(const QString& path, int longSide, bool acceptSmaller, int orientation,
                                   bool largest) {
    Exiv2Support::prepare();
    std::unique_ptr<Exiv2::Image> image;
    // Only the opening is caught here, so that a RAW file Exiv2 cannot open still reaches LibRaw;
    // later exceptions end in the callers' catch.
    try {
        image.reset(Exiv2::ImageFactory::open(Exiv2Support::localPath(path)).release());
    } catch (const Exiv2::AnyError&) {
    }
    // Without metadata an unknown orientation becomes 1, the picture as stored; 0 as the size to
    // beat sets no real lower limit.
    if (!image) return largest ? librawThumbnail(path, longSide, 0, orientation > 0 ? orientation : 1) : std::nullopt;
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
            // fromRawData does not copy: the bytes belong to `preview`, which must live until the
            // header is read.
            const auto info = JpegCodec::readInfo(
                QByteArray::fromRawData(reinterpret_cast<const char*>(preview.pData()), int(preview.size())));
            if (!info) continue;
            side = std::max(info->width, info->height);
        }
        if (side <= 0) continue;
        candidates.push_back({p, side});
    }
    // Ascending order serves both searches. With sides of 160, 1620 and 6000, asking for 1024
    // picks 1620; asking for 8000 gives none, or 6000 with `acceptSmaller`.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.longSide < b.longSide; });
    if (largest) {
        const int best = candidates.empty() ? 0 : candidates.back().longSide;
        if (auto thumbnail = librawThumbnail(path, longSide, best, orientation)) return thumbnail;
        // The largest that decodes: a broken one gives way to the next smaller.
        for (auto c = candidates.rbegin(); c != candidates.rend(); ++c)
            if (auto decoded = decodeCandidate(manager, c->properties, longSide, orientation)) return decoded;
        return std::nullopt;
    }
    const Candidate* chosen = nullptr;
    for (const Candidate& c : candidates)
        if (c.longSide >= longSide) {
            chosen = &c;
            break;
        }
    // The fallback is the last entry, so the loop below tries it alone and does not go down to
    // smaller ones.
    if (!chosen && acceptSmaller && !candidates.empty()) chosen = &candidates.back();
    // A preview that will not decode is skipped in favour of the next larger one.
    for (; chosen && chosen <= &candidates.back(); ++chosen)
        if (auto decoded = decodeCandidate(manager, chosen->properties, longSide, orientation)) return decoded;
    return std::nullopt;
}

} // namespace

std::optional<Image> decode(const QString& path, int longSide, bool acceptSmaller, int orientation) {
    if (longSide <= 0) return std::nullopt;
    try {
        return decodePreview(path, longSide, acceptSmaller, orientation, false);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Image> largest(const QString& path, int maxLongSide, int orientation) {
    if (maxLongSide <= 0) return std::nullopt;
    try {
        // `acceptSmaller` has no effect here: the search for the largest returns before it is
        // looked at.
        return decodePreview(path, maxLongSide, true, orientation, true);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lumivale::EmbeddedPreview
