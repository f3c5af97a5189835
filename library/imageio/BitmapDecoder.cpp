/*
 * Decodes bitmap files, or just reads their headers, by sending each to the codec for its format.
 * Pixels pass through finish or finishShrunk, which resize to the wanted long side first and apply
 * the orientation last. JPEG bytes take the same path whether they come from a file or from
 * memory. A failure comes back as an empty optional, and decode turns failed allocations and
 * length errors into one too.
 */
#include "imageio/BitmapDecoder.h"

#include "imageio/HeifCodec.h"
#include "imageio/JpegCodec.h"
#include "imageio/Orientation.h"
#include "imageio/PngCodec.h"
#include "imageio/TiffCodec.h"
#include "imaging/BoxShrinker.h"
#include "imaging/BufferPool.h"
#include "imaging/Resample.h"

#include <QFile>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace lumivale::BitmapDecoder {

namespace {

// Files are read whole for the in-memory decoders; anything larger than this is not a photo we can hold.
constexpr qint64 maxFileBytes = qint64(1) << 30;

// A whole file in a pooled buffer (thumbnails read many files of similar sizes); `data` views it.
struct FileBytes {
    // The byte array only points into this buffer, so the two must live together; a copy of data
    // kept after the FileBytes is gone would dangle.
    imaging::LargeBuffer<char> buffer;
    QByteArray data;
};

// A file that cannot be opened, is too large or is empty gives empty data rather than an error.
FileBytes readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() > maxFileBytes) return {};
    FileBytes bytes;
    bytes.buffer = imaging::BufferPool::take<char>(std::size_t(file.size()));
    const qint64 got = file.read(bytes.buffer.get(), file.size());
    // The view covers the bytes actually read, not the size asked for, so a short read exposes no
    // unwritten memory.
    if (got > 0) bytes.data = QByteArray::fromRawData(bytes.buffer.get(), qsizetype(got));
    return bytes;
}

std::optional<Image> finish(std::optional<Image> stored, int orientation, int maxLongSide) {
    if (!stored || stored->isEmpty()) return std::nullopt;
    // Shrinking before turning is possible because the long side is the same in either
    // orientation, and it leaves fewer pixels to turn.
    Image image = maxLongSide > 0 ? fitWithin(*stored, maxLongSide) : *stored;
    image = Orientation::apply(image, orientation);
    if (image.isEmpty()) return std::nullopt;
    return image;
}

// A picture that came averaged down while it was read (stored size width x height) fitted like finish():
// its longer side lands on min(maxLongSide, the stored longer side), its shape that of the whole picture.
std::optional<Image> finishShrunk(std::optional<Image> shrunk, int width, int height, int orientation,
                                  int maxLongSide) {
    if (!shrunk || shrunk->isEmpty()) return std::nullopt;
    int w = 0, h = 0;
    // The target size comes from the full picture, not from the averaged one. The min prevents
    // enlargement: 800 x 600 asked for at 1000 stays at 800.
    imaging::fitLongSide(width, height, std::min(maxLongSide, std::max(width, height)), w, h);
    Image image = imaging::lanczosResize(*shrunk, w, h);
    image = Orientation::apply(image, orientation);
    if (image.isEmpty()) return std::nullopt;
    return image;
}

std::optional<Image> decodeFile(const QString& path, int maxLongSide) {
    switch (imageFormatOfFile(path)) {
    case ImageFormat::jpeg: {
        // bytes has to stay in scope until decodeJpeg returns, since data is only a view of it.
        const FileBytes bytes = readFile(path);
        const QByteArray& data = bytes.data;
        const auto info = JpegCodec::readInfo(data);
        if (!info) return std::nullopt;
        // The header was read here for its orientation; decodeJpeg reads it again for the size.
        return decodeJpeg(data, info->orientation, maxLongSide);
    }
    case ImageFormat::png: {
        const FileBytes bytes = readFile(path);
        const QByteArray& data = bytes.data;
        const auto info = PngCodec::readInfo(data);
        if (!info) return std::nullopt;
        // Large pictures wanted small are averaged down while they are read, never held whole.
        const int shrink = imaging::BoxShrinker::factorFor(info->width, info->height, maxLongSide);
        if (shrink > 1)
            return finishShrunk(PngCodec::decode(data, shrink), info->width, info->height, info->orientation,
                                maxLongSide);
        return finish(PngCodec::decode(data), info->orientation, maxLongSide);
    }
    case ImageFormat::tiff: {
        const auto info = TiffCodec::readInfo(path);
        if (!info) return std::nullopt;
        const int shrink = imaging::BoxShrinker::factorFor(info->width, info->height, maxLongSide);
        if (shrink > 1)
            return finishShrunk(TiffCodec::decode(path, shrink), info->width, info->height, info->orientation,
                                maxLongSide);
        return finish(TiffCodec::decode(path), info->orientation, maxLongSide);
    }
    // Orientation 1 leaves the picture as it is, because HEIF transformations are already applied
    // by the codec.
    case ImageFormat::heif: return finish(HeifCodec::decode(path, maxLongSide), 1, maxLongSide);
    case ImageFormat::other: break;
    }
    return std::nullopt;
}

} // namespace

// With EXIF orientation 6, a quarter turn, a stored 4000 x 3000 picture is 3000 wide and 4000
// high.
int Info::uprightWidth() const {
    return Orientation::swapsAxes(orientation) ? height : width;
}

int Info::uprightHeight() const {
    return Orientation::swapsAxes(orientation) ? width : height;
}

Image fitWithin(const Image& image, int maxLongSide) {
    // A limit of zero or less means no limit.
    if (image.isEmpty() || maxLongSide <= 0 || std::max(image.width(), image.height()) <= maxLongSide) return image;
    int w = 0, h = 0;
    imaging::fitLongSide(image.width(), image.height(), maxLongSide, w, h);
    return imaging::lanczosResize(image, w, h);
}

std::optional<Info> probe(const QString& path) try {
    Info info;
    info.format = imageFormatOfFile(path);
    switch (info.format) {
    case ImageFormat::jpeg: {
        const auto header = JpegCodec::readFileInfo(path);
        if (!header) return std::nullopt;
        info.width = header->width;
        info.height = header->height;
        info.orientation = header->orientation;
        return info;
    }
    case ImageFormat::png: {
        // The temporary FileBytes lives until this full expression ends, so the view stays valid
        // while readInfo parses it.
        const auto header = PngCodec::readInfo(readFile(path).data);
        if (!header) return std::nullopt;
        info.width = header->width;
        info.height = header->height;
        info.orientation = header->orientation;
        return info;
    }
    case ImageFormat::tiff: {
        const auto header = TiffCodec::readInfo(path);
        if (!header) return std::nullopt;
        info.width = header->width;
        info.height = header->height;
        info.orientation = header->orientation;
        return info;
    }
    case ImageFormat::heif: {
        const auto header = HeifCodec::readInfo(path);
        if (!header) return std::nullopt;
        info.width = header->width;
        info.height = header->height;
        return info;
    }
    case ImageFormat::other: break;
    }
    return std::nullopt;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

std::optional<Image> decodeJpeg(const QByteArray& data, int orientation, int maxLongSide) {
    const auto info = JpegCodec::readInfo(data);
    if (!info) return std::nullopt;
    // 0 asks the codec for full size. For a 4000 x 3000 picture a limit of 1000 gives 1000 and a
    // limit of 5000 gives 4000. DCT scaling only offers fixed ratios, so finish does the remaining
    // step to the exact size.
    const int target = maxLongSide > 0 ? std::min(maxLongSide, std::max(info->width, info->height)) : 0;
    return finish(JpegCodec::decode(data, *info, target), orientation, maxLongSide);
}

// One try around decodeFile covers all formats, including the resizing and turning after the
// codec.
std::optional<Image> decode(const QString& path, int maxLongSide) {
    try {
        return decodeFile(path, maxLongSide);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

} // namespace lumivale::BitmapDecoder
