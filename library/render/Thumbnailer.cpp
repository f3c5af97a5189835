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

namespace lumivale::Thumbnailer {

namespace {

std::optional<Image> rawDownsampled(const QString& path, int maximum, bool always, bool& isRaw) {
    int orientation = 1, longSide = 0;
    {
        RawFile file;
        if (!file.open(path)) return std::nullopt;
        isRaw = true;
        orientation = file.orientation();
        longSide = std::max(file.width(), file.height());
    }
    const int wanted = std::min(maximum, longSide);
    if (!always)
        if (auto preview = EmbeddedPreview::decode(path, wanted, false, orientation)) return preview;
    if (const auto decoder = RawDecoder::open(path)) {
        RawSettings settings = decoder->defaults();
        settings.scaleFactor = std::min(1.0, double(wanted) / std::max(decoder->width(), decoder->height()));
        if (auto image = decoder->render(settings)) return BitmapDecoder::fitWithin(*image, maximum);
    }
    if (!always) return EmbeddedPreview::decode(path, wanted, true, orientation);
    return std::nullopt;
}

} // namespace

std::optional<Image> downsampledImage(const QString& path, int maximum, bool always) {
    if (maximum <= 0) return std::nullopt;
    if (fileKindOf(path) == FileKind::raw) {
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

} // namespace lumivale::Thumbnailer
