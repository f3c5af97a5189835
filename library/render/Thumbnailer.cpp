#include "render/Thumbnailer.h"

#include "imageio/BitmapDecoder.h"
#include "imageio/EmbeddedPreview.h"
#include "imageio/HeifCodec.h"
#include "imageio/JpegCodec.h"
#include "imageio/RawDecoder.h"
#include "imageio/RawFile.h"
#include "render/FileKind.h"
#include "support/AtomicFile.h"

#include <algorithm>
#include <limits>

namespace lumivale::Thumbnailer {

namespace {

// A file with a RAW name and RAW content. Without `always` the largest preview it carries serves when it
// is large enough, and whatever its size when the RAW cannot be developed: the same picture a photo
// source shows then, so grid and editor agree.
std::optional<Image> rawDownsampled(const QString& path, int maximum, bool always, bool& isRaw) {
    int wanted = maximum;
    {
        RawFile file;
        if (file.open(path)) {
            isRaw = true;
            wanted = std::min(maximum, std::max(file.width(), file.height()));
        }
    }
    std::optional<Image> preview;
    if (!always) {
        preview = EmbeddedPreview::largest(path, maximum);
        if (preview && std::max(preview->width(), preview->height()) >= wanted) return preview;
    }
    if (isRaw)
        if (const auto decoder = RawDecoder::open(path)) {
            RawSettings settings = decoder->defaults();
            const int longSide = std::max(decoder->width(), decoder->height());
            settings.scaleFactor = std::min(1.0, double(std::min(maximum, longSide)) / longSide);
            if (auto image = decoder->render(settings)) return BitmapDecoder::fitWithin(*image, maximum);
        }
    if (preview) isRaw = true;
    return preview;
}

} // namespace

std::optional<Image> downsampledImage(const QString& path, int maximum, bool always) {
    if (maximum <= 0) return std::nullopt;
    const ImageFormat format = imageFormatOfFile(path);
    const bool bitmapContent = format == ImageFormat::jpeg || format == ImageFormat::png || format == ImageFormat::heif;
    if (fileKindOf(path) == FileKind::raw && !bitmapContent) {
        bool isRaw = false;
        if (auto image = rawDownsampled(path, maximum, always, isRaw)) return image;
        if (isRaw) return std::nullopt;
        // Not a RAW the decoder knows: it may still be a bitmap under a RAW name, or carry a preview.
    }
    if (const auto info = BitmapDecoder::probe(path)) {
        const int wanted = std::min(maximum, std::max(info->uprightWidth(), info->uprightHeight()));
        // JPEGs decode at a reduced size directly, faster than any preview; TIFFs may carry a preview, and
        // HEIF files a thumbnail item that spares decoding the whole picture.
        if (!always && info->format == ImageFormat::tiff)
            if (auto preview = EmbeddedPreview::decode(path, wanted, false, info->orientation)) return preview;
        if (!always && info->format == ImageFormat::heif)
            if (auto thumbnail = HeifCodec::decodeThumbnail(path, wanted))
                return BitmapDecoder::fitWithin(*thumbnail, maximum);
        if (auto image = BitmapDecoder::decode(path, maximum)) return image;
    }
    if (!always) return EmbeddedPreview::decode(path, maximum, true);
    return std::nullopt;
}

bool writeJPEG(const Image& bitmap, const QString& path, double quality) {
    const QByteArray bytes = JpegCodec::encode(bitmap, quality);
    return !bytes.isEmpty() && writeFileAtomically(path, bytes);
}

bool writeFullSizeJPEG(const QString& path, const QString& target, double quality) {
    if (imageFormatOfFile(path) == ImageFormat::heif) {
        const auto rows = HeifCodec::decodeRows(path);
        if (!rows) return false;
        const QByteArray bytes = JpegCodec::encode(rows->width, rows->height, rows->read, quality);
        return !bytes.isEmpty() && writeFileAtomically(target, bytes);
    }
    const auto image = downsampledImage(path, std::numeric_limits<int>::max(), true);
    return image && writeJPEG(*image, target, quality);
}

} // namespace lumivale::Thumbnailer
