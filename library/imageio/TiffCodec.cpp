/*
 * Reads TIFF pictures from a file or from bytes in memory into an Image, and writes sample buffers
 * as deflate-compressed TIFFs. Each read opens a silenced handle, has layoutOf() collect and check
 * the header, then picks a route: common sample layouts are converted here, others go through
 * libtiff's 8-bit RGBA reader. Plain strips can be averaged down while they are read, which avoids
 * holding the full picture. Orientation is reported or stored as a tag, and the pixels stay in
 * stored order. Running out of memory while reading gives an empty result.
 */
#include "imageio/TiffCodec.h"

#include <QFile>
#include <QFileInfo>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "imaging/BoxShrinker.h"

namespace lumivale::TiffCodec {

namespace {

int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: nothing reaches libtiff's global handlers
}

// TIFFClose also writes out what a handle opened for writing still holds, so dropping a TiffPtr
// ends a write as well as a read.
struct Closer {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};
using TiffPtr = std::unique_ptr<TIFF, Closer>;

// The handlers belong to one handle, so other users of libtiff in the process keep theirs. The
// caller frees the result with TIFFOpenOptionsFree.
TIFFOpenOptions* quietOptions() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // Caps a single allocation inside libtiff at 2^31 bytes (2 GiB), so a wild size in a header
    // fails there instead of being requested.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 31);
    return options;
}

TiffPtr openTiff(const QString& path, const char* mode) {
    TIFFOpenOptions* options = quietOptions();
    TiffPtr tiff(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options));
    // libtiff copies the options while opening, so they can go at once, whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// A read-only TIFF over bytes in memory.
struct MemorySource {
    // Borrowed: the byte array and this struct must both outlive the TIFF handle that reads
    // through them.
    const QByteArray* data;
    toff_t position;
};

// Gives a short count at the end and 0 beyond it: with 100 bytes and the position at 90, a request
// for 20 copies 10 and leaves the position at 100.
tmsize_t memoryRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* m = static_cast<MemorySource*>(h);
    const toff_t total = toff_t(m->data->size());
    if (m->position >= total || size <= 0) return 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), total - m->position));
    std::memcpy(buffer, m->data->constData() + m->position, std::size_t(n));
    m->position += toff_t(n);
    return n;
}
// Reports failure, as the source is read-only.
tmsize_t memoryWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
// The position may land past the end; memoryRead checks for that and then returns 0.
toff_t memorySeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(h);
    const toff_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? toff_t(m->data->size()) : 0;
    m->position = base + offset;
    return m->position;
}
// Nothing to release: the source belongs to whoever opened the handle.
int memoryClose(thandle_t) {
    return 0;
}
toff_t memorySize(thandle_t h) {
    return toff_t(static_cast<MemorySource*>(h)->data->size());
}
// 0 says that no mapping is available, so libtiff fetches its data through memoryRead.
int memoryMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memoryUnmap(thandle_t, void*, toff_t) {}

// Widens a 16-bit float by moving its sign, exponent and mantissa into 32-bit positions and
// changing the exponent bias from 15 to 127. 0x3C00 has exponent 15 and mantissa 0, which becomes
// exponent 127, the value 1.0. Every half value has an exact float.
float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
    int exponent = (h >> 10) & 0x1f;
    std::uint32_t mantissa = h & 0x3ff;
    std::uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) bits = sign;
        else {
            // Subnormal halves have no implied leading 1, so the mantissa is shifted until one
            // appears and the exponent drops with each shift. 0x0001 takes ten shifts, from 113 to
            // 103, giving 2^-24.
            exponent = 127 - 15 + 1;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (std::uint32_t(exponent) << 23) | ((mantissa & 0x3ff) << 13);
        }
    } else if (exponent == 31) bits = sign | 0x7f800000u | (mantissa << 13);
    else bits = sign | (std::uint32_t(exponent - 15 + 127) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The header values that the readers work from, collected once by layoutOf(). The profile is a
// copy and stays valid after the handle is closed.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
                  planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    QByteArray icc;
};

// How many times a strip or tile of each compression can expand at most (a little more than the codec's
// own limit); an unknown codec gets a generous bound.
double maxExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    // PackBits repeats one byte up to 128 times from 2 bytes of input, hence 64.
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return 2048;
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 2048;
    default: return 65536;
    }
}

// Whether the strips or tiles (their byte counts, each capped at what the file holds) could ever
// decompress to the picture the header claims.
bool fitsCompressedData(TIFF* tiff, const Layout& l, qint64 fileSize) {
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // libtiff owns the array it returns here; it must not be freed.
    std::uint64_t* counts = nullptr;
    if (count == 0 || !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !counts)
        return false;
    double compressed = 0;
    // The cap keeps an invented byte count from making up for missing data.
    for (std::uint32_t i = 0; i < count; ++i) compressed += double(std::min<std::uint64_t>(counts[i], std::uint64_t(fileSize)));
    // Rows are rounded up to whole bytes, and doubles keep large headers from overflowing. A 10000
    // x 10000 picture of three 8-bit samples needs 300,000,000 bytes, so a deflate file must hold
    // at least 290,698 compressed bytes to pass.
    const double decoded = std::ceil(double(l.width) * l.samples * l.bits / 8.0) * l.height;
    return compressed * maxExpansion(l.compression) >= decoded;
}

// Gathers the tags and decides whether the picture is read at all. The readers size their buffers
// from these numbers, so the size checks here have to come before any of them runs.
std::optional<Layout> layoutOf(TIFF* tiff, qint64 fileSize) {
    Layout l;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height))
        return std::nullopt;
    // The Defaulted calls fill in the TIFF default for a missing tag; width and height have none,
    // so the file is refused without them.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
    // A missing photometric tag is tolerated by going by the sample count: three or more count as
    // RGB, fewer as grey.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Camera RAW data in a TIFF container is the RAW decoder's business.
    void* dngVersion = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_DNGVERSION, &dngVersion) || l.photometric == 32803 || l.photometric == 34892)
        return std::nullopt;
    std::uint32_t iccLength = 0;
    void* iccData = nullptr;
    // Copies the profile, because the pointer leads into memory that libtiff owns.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength > 0)
        l.icc = QByteArray(static_cast<const char*>(iccData), int(iccLength));
    // Multiplied as doubles, since in 32 bits 65536 x 65536 would wrap to 0 and slip past the
    // limit.
    const double pixels = double(l.width) * l.height;
    if (l.width == 0 || l.height == 0 || pixels > double(Image::maxPixels) || l.samples == 0) return std::nullopt;
    if (!fitsCompressedData(tiff, l, fileSize)) return std::nullopt;
    return l;
}

// Accepts 8 and 16-bit unsigned integers and 16 and 32-bit floats, in grey or RGB. YCbCr passes
// when it is JPEG-compressed, because the JPEG codec can be told to deliver RGB; the decoders set
// that mode before reading. What is refused here, such as palettes, 1-bit pictures or tiles with
// separate planes, goes to decodeRGBA().
bool ownReaderFits(const Layout& l, bool tiled) {
    const bool integer = l.format == SAMPLEFORMAT_UINT && (l.bits == 8 || l.bits == 16);
    const bool floating = l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 32);
    const bool model = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE ||
                       (l.photometric == PHOTOMETRIC_RGB && l.samples >= 3) ||
                       (l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG && l.samples == 3);
    return (integer || floating) && model && l.samples <= 8 && !(tiled && l.planar == PLANARCONFIG_SEPARATE);
}

// Turns `rows` rows of samples as the file stores them (l.samples interleaved, the file's depth) into a
// working-space image.
Image importSamples(const Layout& l, const std::uint8_t* samples, std::uint32_t rows);

// Reads every sample into one interleaved buffer of `l.samples` channels in the file's bit depth.
bool readSamples(TIFF* tiff, const Layout& l, std::vector<std::uint8_t>& out) {
    const std::size_t sampleBytes = l.bits / 8;
    const std::size_t pixelBytes = sampleBytes * l.samples;
    const std::size_t rowBytes = pixelBytes * l.width;
    // Starts at zero, so parts that cannot be read stay 0 and a damaged file still yields what was
    // readable. goodRows tells that case from one where nothing came through.
    out.assign(rowBytes * l.height, 0);
    std::size_t goodRows = 0;
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        // The copy below steps through the tile as tw x th whole pixels, so a smaller decoded tile
        // would be read past its end.
        if (tw == 0 || th == 0 || tileSize <= 0 || std::size_t(tileSize) < std::size_t(tw) * th * pixelBytes)
            return false;
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (std::uint32_t y = 0; y < l.height; y += th)
            for (std::uint32_t x = 0; x < l.width; x += tw) {
                if (TIFFReadTile(tiff, tile.data(), x, y, 0, 0) < 0) continue;
                // Rows are counted at the first tile of each band, so a band does not count once
                // per tile.
                goodRows += std::min(th, l.height - y) * (x == 0);
                // Tiles at the right and bottom edge are padded to full size, and the padding is
                // left out: with width 300 and tiles of 256, the second tile gives 44 columns.
                const std::uint32_t cols = std::min(tw, l.width - x), rows = std::min(th, l.height - y);
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(out.data() + (y + r) * rowBytes + x * pixelBytes, tile.data() + r * tw * pixelBytes,
                                cols * pixelBytes);
            }
        return goodRows > 0;
    }
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    if (scanline <= 0) return false;
    std::vector<std::uint8_t> line(std::size_t(scanline) + 16);
    // Planes are stored one after another, so each sample is moved to its interleaved place. With
    // three 16-bit samples, sample 1 of pixel 5 goes from byte 10 of the plane's row to byte 5 * 6
    // + 2 = 32 of the output row.
    if (l.planar == PLANARCONFIG_SEPARATE) {
        for (std::uint16_t s = 0; s < l.samples; ++s)
            for (std::uint32_t y = 0; y < l.height; ++y) {
                // A bad row ends this plane alone; the next plane is still tried.
                if (TIFFReadScanline(tiff, line.data(), y, s) < 0) break;
                goodRows += s == 0;
                for (std::uint32_t x = 0; x < l.width; ++x)
                    std::memcpy(out.data() + y * rowBytes + x * pixelBytes + s * sampleBytes,
                                line.data() + x * sampleBytes, sampleBytes);
            }
    } else {
        // A scanline shorter than rowBytes means the decoder's row layout is not the interleaved
        // one assumed here.
        if (std::size_t(scanline) < rowBytes) return false;
        for (std::uint32_t y = 0; y < l.height; ++y) {
            if (TIFFReadScanline(tiff, out.data() + y * rowBytes, y, 0) < 0) break;
            ++goodRows;
        }
    }
    return goodRows > 0;
}

Image importSamples(const Layout& l, const std::uint8_t* samples, std::uint32_t rows) {
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = grey ? 1 : 3;
    // Keeps the colours and at most one extra sample: RGB with 6 samples becomes 4 channels, grey
    // with 3 becomes 2.
    const int channels = std::min<int>(l.samples, colours + 1);
    const std::size_t count = std::size_t(l.width) * rows;
    const std::size_t sampleBytes = l.bits / 8;

    // Repack to `channels` samples a pixel; half floats widen to float.
    ColorProfile::SampleType type = l.format == SAMPLEFORMAT_IEEEFP ? ColorProfile::SampleType::float32
                                    : l.bits == 16                   ? ColorProfile::SampleType::uint16
                                                                     : ColorProfile::SampleType::uint8;
    // Half floats take 2 bytes in and 4 out; in the other formats both sizes are the same.
    const std::size_t outBytes = type == ColorProfile::SampleType::float32 ? 4 : sampleBytes;
    std::vector<std::uint8_t> packed(count * channels * outBytes);
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* in = samples + (i * l.samples + c) * sampleBytes;
            std::uint8_t* out = packed.data() + (i * channels + c) * outBytes;
            // memcpy is used because a sample in a byte buffer need not be aligned for its type.
            if (l.format == SAMPLEFORMAT_IEEEFP && l.bits == 16) {
                std::uint16_t h;
                std::memcpy(&h, in, 2);
                const float f = halfToFloat(h);
                std::memcpy(out, &f, 4);
            } else std::memcpy(out, in, outBytes);
            // Here 0 means white, so the grey value is inverted: 8-bit 0 becomes 255, float 0.25
            // becomes 0.75. An extra channel (c == 1) is not a brightness and stays as it is.
            if (l.photometric == PHOTOMETRIC_MINISWHITE && c == 0) {
                if (type == ColorProfile::SampleType::uint8) out[0] = 255 - out[0];
                else if (type == ColorProfile::SampleType::uint16) {
                    std::uint16_t v;
                    std::memcpy(&v, out, 2);
                    v = 65535 - v;
                    std::memcpy(out, &v, 2);
                } else {
                    float v;
                    std::memcpy(&v, out, 4);
                    v = 1.0f - v;
                    std::memcpy(out, &v, 4);
                }
            }
        }
    return ColorProfile::importPixels(packed.data(), int(l.width), int(rows),
                                      std::size_t(l.width) * channels * outBytes, channels, type, l.icc);
}

// Contiguous strips read a band of rows at a time and averaged down by `shrink` as they come.
std::optional<Image> decodeShrunk(TIFF* tiff, const Layout& l, int shrink) {
    // Must come before TIFFScanlineSize, because the colour mode changes how large a decoded row
    // is.
    if (l.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const std::size_t rowBytes = std::size_t(l.bits / 8) * l.samples * l.width;
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    if (scanline <= 0 || std::size_t(scanline) < rowBytes) return std::nullopt;
    imaging::BoxShrinker shrinker(int(l.width), int(l.height), shrink);
    if (!shrinker.isValid()) return std::nullopt;
    // The band is a multiple of shrink, so averaged blocks do not straddle two bands except at the
    // picture's end: shrink 3 gives 255 rows, shrink 300 gives 300.
    const std::uint32_t band = std::uint32_t(std::max(shrink, 256 / shrink * shrink));
    // Rows are packed rowBytes apart, but libtiff may write a whole scanline for each; sizing by
    // scanline leaves room for the last one.
    std::vector<std::uint8_t> rows(std::size_t(scanline) * band + 16);
    std::uint32_t goodRows = 0;
    for (std::uint32_t y = 0; y < l.height; y += band) {
        const std::uint32_t n = std::min(band, l.height - y);
        // Without clearing, a row that fails to read would show the pixels of the previous band.
        std::fill(rows.begin(), rows.end(), 0);
        // A failed row is skipped and reading goes on, unlike the contiguous path of
        // readSamples(), which stops there.
        for (std::uint32_t r = 0; r < n; ++r)
            if (TIFFReadScanline(tiff, rows.data() + r * rowBytes, y + r, 0) >= 0) ++goodRows;
        shrinker.add(importSamples(l, rows.data(), n));
    }
    if (goodRows == 0) return std::nullopt;
    Image image = shrinker.finish();
    if (image.isEmpty()) return std::nullopt;
    return image;
}

std::optional<Image> decodeOwn(TIFF* tiff, const Layout& l) {
    // Set before readSamples(), which sizes its rows by what the codec will deliver.
    if (l.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    std::vector<std::uint8_t> samples;
    if (!readSamples(tiff, l, samples)) return std::nullopt;
    Image image = importSamples(l, samples.data(), l.height);
    if (image.isEmpty()) return std::nullopt;
    return image;
}

// Lets libtiff render the picture to 8-bit RGBA, for layouts that ownReaderFits() turned down.
// Greater depth is lost on this route.
std::optional<Image> decodeRGBA(TIFF* tiff, const Layout& l) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) return std::nullopt;
    TIFFRGBAImage reader;
    // The 0 asks libtiff not to stop at the first read error, so a partly damaged picture can
    // still be shown.
    if (!TIFFRGBAImageBegin(&reader, tiff, 0, message)) return std::nullopt;
    reader.req_orientation = reader.orientation; // rows as stored; orientation is applied later
    std::vector<std::uint32_t> raster(std::size_t(l.width) * l.height);
    const int ok = TIFFRGBAImageGet(&reader, raster.data(), l.width, l.height);
    // Ends the reader before looking at ok, so its memory is released on failure too.
    TIFFRGBAImageEnd(&reader);
    if (!ok) return std::nullopt;
    std::vector<std::uint8_t> bytes(raster.size() * 4);
    // The raster packs a pixel into one 32-bit number; the macros take it apart by value, so the
    // byte order of the machine does not matter.
    for (std::size_t i = 0; i < raster.size(); ++i) {
        bytes[i * 4 + 0] = std::uint8_t(TIFFGetR(raster[i]));
        bytes[i * 4 + 1] = std::uint8_t(TIFFGetG(raster[i]));
        bytes[i * 4 + 2] = std::uint8_t(TIFFGetB(raster[i]));
        bytes[i * 4 + 3] = std::uint8_t(TIFFGetA(raster[i]));
    }
    // libtiff has already converted other colour models to RGB, so a profile describing the stored
    // colours would no longer fit the pixels.
    const QByteArray icc = l.photometric == PHOTOMETRIC_RGB ? l.icc : QByteArray();
    Image image = ColorProfile::importPixels(bytes.data(), int(l.width), int(l.height), std::size_t(l.width) * 4, 4,
                                             ColorProfile::SampleType::uint8, icc);
    if (image.isEmpty()) return std::nullopt;
    return image;
}

} // namespace

// Reads the header without decoding pixels. It applies the same layoutOf() checks as decode(), so
// a file refused there has no info either. An orientation outside 1..8 is reported as 1.
std::optional<Info> readInfo(const QString& path) try {
    TiffPtr tiff = openTiff(path, "r");
    if (!tiff) return std::nullopt;
    const auto layout = layoutOf(tiff.get(), QFileInfo(path).size());
    if (!layout) return std::nullopt;
    Info info;
    info.width = int(layout->width);
    info.height = int(layout->height);
    info.orientation = layout->orientation >= 1 && layout->orientation <= 8 ? layout->orientation : 1;
    info.bitsPerSample = layout->bits;
    info.samplesPerPixel = layout->samples;
    info.floating = layout->format == SAMPLEFORMAT_IEEEFP;
    info.icc = layout->icc;
    return info;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

// shrink takes effect for untiled, contiguous files that the own reader handles. Otherwise the
// picture comes back at full size, so callers must go by the size of the result.
std::optional<Image> decode(const QString& path, int shrink) {
    try {
        TiffPtr tiff = openTiff(path, "r");
        if (!tiff) return std::nullopt;
        const auto layout = layoutOf(tiff.get(), QFileInfo(path).size());
        if (!layout) return std::nullopt;
        const bool tiled = TIFFIsTiled(tiff.get());
        if (ownReaderFits(*layout, tiled)) {
            if (shrink > 1 && !tiled && layout->planar == PLANARCONFIG_CONTIG)
                return decodeShrunk(tiff.get(), *layout, shrink);
            return decodeOwn(tiff.get(), *layout);
        }
        return decodeRGBA(tiff.get(), *layout);
    } catch (const std::bad_alloc&) {
        // length_error is caught as well, because a vector throws it instead of bad_alloc when the
        // requested size exceeds what it could ever hold.
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

namespace {

// May throw when memory runs out; the public decode() around it turns that into an empty result.
std::optional<Image> decodeMemory(const QByteArray& data, int* orientation) {
    // Declared before the handle, so it is destroyed after it and the callbacks stay valid until
    // the close.
    MemorySource source{&data, 0};
    TIFFOpenOptions* options = quietOptions();
    // The m in the mode turns memory mapping off; the name is just a label for messages.
    TiffPtr tiff(TIFFClientOpenExt("memory", "rm", &source, memoryRead, memoryWrite, memorySeek, memoryClose,
                                   memorySize, memoryMap, memoryUnmap, options));
    TIFFOpenOptionsFree(options);
    if (!tiff) return std::nullopt;
    const auto layout = layoutOf(tiff.get(), data.size());
    if (!layout) return std::nullopt;
    // Set as soon as the header is accepted, so it may have changed even when decoding then fails.
    // A null pointer is allowed.
    if (orientation) *orientation = layout->orientation >= 1 && layout->orientation <= 8 ? layout->orientation : 1;
    if (ownReaderFits(*layout, TIFFIsTiled(tiff.get()))) return decodeOwn(tiff.get(), *layout);
    return decodeRGBA(tiff.get(), *layout);
}

} // namespace

std::optional<Image> decode(const QByteArray& data, int* orientation) {
    try {
        return decodeMemory(data, orientation);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

// Expects interleaved samples in the machine's byte order, with rows following each other without
// padding. Returns false for unusable arguments or when opening, writing a row or the final flush
// fails; after a write error the partly written file is not removed.
bool write(const QString& path, const void* samples, int width, int height, int channels,
           ColorProfile::SampleType type, const QByteArray& icc, int orientation) {
    if (!samples || width <= 0 || height <= 0 || channels < 1 || channels > 4) return false;
    TiffPtr tiff = openTiff(path, "w");
    if (!tiff) return false;
    const int bytes = type == ColorProfile::SampleType::uint8 ? 1 : type == ColorProfile::SampleType::uint16 ? 2 : 4;
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bytes * 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT,
                 std::uint16_t(type == ColorProfile::SampleType::float32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    // The second or fourth channel is declared as unassociated alpha, so the colours handed in
    // must not be premultiplied by it.
    if (channels == 2 || channels == 4) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
    }
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(orientation >= 1 && orientation <= 8 ? orientation : 1));
    // The default strip size is worked out from the row size, so width, depth and sample count
    // must be set before this.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (!icc.isEmpty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    const std::size_t rowBytes = std::size_t(width) * channels * bytes;
    auto* base = static_cast<const std::uint8_t*>(samples);
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < height; ++y) {
        // TIFFWriteScanline may change the buffer it is given, so each row goes through a copy and
        // the caller's samples stay untouched.
        std::memcpy(row.data(), base + rowBytes * y, rowBytes);
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) return false;
    }
    // TIFFClose returns nothing, so flushing here is what lets a late write error, such as a full
    // disk, reach the caller.
    return TIFFFlush(t) != 0;
}

} // namespace lumivale::TiffCodec
