/*
 * Reads and writes PNG through libpng, which reports errors by jumping instead of returning.
 * Reading starts in openHeader, which checks the signature, the leading chunks and the size before
 * a pixel buffer is allocated; readInfo stops there, while decode goes on to decodeRows, which
 * hands the rows to ColorProfile for conversion. Writing has two routes: encode stores samples as
 * given into memory, and write converts an image band by band into an open file. Each libpng
 * sequence sits in a small function with its own setjmp that returns 0 on failure.
 */
#include "imageio/PngCodec.h"

#include "imageio/ColorProfile.h"
#include "imageio/Exiv2Support.h"

#include <png.h>

#include "imaging/BoxShrinker.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::PngCodec {

namespace {

// libpng reports errors by longjmp. Everything between setjmp and libpng below is plain C data, so
// jumping back skips no destructor; the C++ objects live in the callers.
struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

// libpng expects exactly `length` bytes from this callback and has no way to take fewer, so
// running out of data has to raise an error. That is what makes a file cut short fail as a whole.
void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->position + length > source->size) png_error(png, "truncated");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// An error handler must not return to libpng, so it jumps to the setjmp of whichever function
// below is running. The message is dropped; callers see only the 0.
void onError(png_structp png, png_const_charp) {
    longjmp(png_jmpbuf(png), 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

// Owns both libpng structs, so every early return and exception in the callers frees them. Either
// pointer may be null after construction; openHeader checks that before use.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadStructs() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~ReadStructs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// The fields up to interlace describe the file as stored; channels, outDepth and rowBytes describe
// the rows after expansion and stay 0 until setupTransforms has run. iccData and exif point into
// memory owned by the info struct, so they are valid only while the ReadStructs lives.
struct Header {
    png_uint_32 width, height;
    int bitDepth, colourType, interlace;
    int channels, outDepth;
    std::size_t rowBytes;
    png_bytep iccData;
    png_uint_32 iccLength;
    int hasSrgb;
    double gamma;
    int hasGamma;
    png_bytep exif;
    png_uint_32 exifLength;
};

// Reads up to the image data and sets up expansion to 8/16-bit grey, grey+alpha, RGB or RGBA.
int readHeader(png_structp png, png_infop info, Header* h) {
    if (setjmp(png_jmpbuf(png))) return 0;
    // libpng refuses sides above one million pixels by default. The limit is raised to the
    // format's maximum here, which leaves the decision on size to plausible.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // Caps what one chunk may make libpng allocate at 64 MiB, which also bounds a compressed
    // profile that inflates to far more than its stored length.
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colourType, &h->interlace, nullptr, nullptr);
    png_charp name = nullptr;
    int compression = 0;
    h->iccData = nullptr;
    h->iccLength = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP))
        png_get_iCCP(png, info, &name, &compression, &h->iccData, &h->iccLength);
    h->hasSrgb = png_get_valid(png, info, PNG_INFO_sRGB) ? 1 : 0;
    h->hasGamma = png_get_gAMA(png, info, &h->gamma) ? 1 : 0;
    h->exif = nullptr;
    h->exifLength = 0;
    if (png_get_valid(png, info, PNG_INFO_eXIf)) png_get_eXIf_1(png, info, &h->exifLength, &h->exif);
    return 1;
}

// Must follow readHeader, because the transforms depend on the header it read. Each of these
// functions arms setjmp anew: jumping to one armed in a function that has already returned is
// undefined.
int setupTransforms(png_structp png, png_infop info, Header* h) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_expand(png); // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    // PNG stores 16-bit samples high byte first; the swap gives the little-endian order in which
    // they are later read as uint16.
    if (h->bitDepth == 16) png_set_swap(png);
    if (h->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Makes the info struct describe the transformed rows. Before this call the three getters
    // below would still report the file's layout: an 8-bit palette picture without transparency
    // would show 1 channel instead of 3.
    png_read_update_info(png, info);
    h->channels = png_get_channels(png, info);
    h->rowBytes = png_get_rowbytes(png, info);
    h->outDepth = png_get_bit_depth(png, info);
    return 1;
}

int readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_image(png, rows);
    return 1;
}

// libpng keeps its place in the stream, so repeated calls continue with the next rows. The order
// therefore has to be top to bottom, without gaps.
int readSomeRows(png_structp png, png_bytepp rows, png_uint_32 count) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_rows(png, rows, nullptr, count);
    return 1;
}

// Reading the orientation is best effort: a damaged block, a missing or empty tag and a value
// outside 1 to 8 all give 1, so bad metadata cannot stop the picture from opening.
int orientationOfExif(const unsigned char* data, png_uint_32 length) {
    try {
        Exiv2Support::prepare();
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, data, length);
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0 && it->toLong(0) >= 1 && it->toLong(0) <= 8) return int(it->toLong(0));
    } catch (...) {
    }
    return 1;
}

// Deflate cannot expand its input more than about 1032 times.
constexpr double maxDeflateRatio = 1032.0;

// The bytes of the compressed image data: the lengths of the IDAT chunks, found by walking the chunks.
double compressedImageBytes(const QByteArray& data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t n = std::size_t(data.size());
    double total = 0;
    // Chunks start after the 8-byte signature. Each is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte checksum, hence the step of 12 + length. The loop condition keeps
    // length and type inside the buffer and n - i - 8 from wrapping below zero.
    for (std::size_t i = 8; i + 8 <= n;) {
        const std::size_t length = (std::size_t(b[i]) << 24) | (std::size_t(b[i + 1]) << 16) |
                                   (std::size_t(b[i + 2]) << 8) | b[i + 3];
        // A chunk that claims more than the file holds counts only the bytes present, and the walk
        // ends there, since nothing after it can be located.
        if (std::memcmp(b + i + 4, "IDAT", 4) == 0) total += double(std::min(length, n - i - 8));
        if (std::memcmp(b + i + 4, "IEND", 4) == 0 || length > n - i - 8) break;
        i += 12 + length;
    }
    return total;
}

int samplesPerPixel(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // grey, palette
    }
}

// Rejects sizes the file cannot back up, before memory is spent on them. A 1000 x 1000 RGB picture
// at 8 bits inflates to (3000 + 1) * 1000 = 3,001,000 bytes, so at a ratio of 1032 it needs at
// least 2908 bytes of IDAT data.
bool plausible(const Header& h, double compressedBytes) {
    const double pixels = double(h.width) * h.height;
    if (h.width == 0 || h.height == 0 || pixels > double(Image::maxPixels)) return false;
    // What the image data inflates to (each row with its filter byte) must fit what the IDAT chunks hold.
    const double rowBytes = std::ceil(double(h.width) * samplesPerPixel(h.colourType) * h.bitDepth / 8.0);
    return compressedBytes * maxDeflateRatio >= (rowBytes + 1) * h.height;
}

Info infoOf(const Header& h) {
    Info info;
    info.width = int(h.width);
    info.height = int(h.height);
    info.bitDepth = h.bitDepth;
    // The palette colour type carries the colour bit too, so palette pictures do not count as
    // grey.
    info.grey = !(h.colourType & PNG_COLOR_MASK_COLOR);
    info.alpha = (h.colourType & PNG_COLOR_MASK_ALPHA) != 0;
    // The TIFF header alone takes 8 bytes, so a block no longer than that holds no tags.
    if (h.exif && h.exifLength > 8) info.orientation = orientationOfExif(h.exif, h.exifLength);
    // An embedded profile wins, then an sRGB chunk, which leaves icc empty, and only then gAMA. A
    // gamma within 0.01 of 0.45455 (1 / 2.2) also leaves it empty; a linear file with gamma 1.0
    // gets a profile made for it. The bytes are copied, so Info outlives the libpng structs.
    if (h.iccData && h.iccLength > 0)
        info.icc = QByteArray(reinterpret_cast<const char*>(h.iccData), int(h.iccLength));
    else if (!h.hasSrgb && h.hasGamma && h.gamma > 0 && std::abs(h.gamma - 0.45455) > 0.01)
        info.icc = ColorProfile::gammaProfile(h.gamma);
    return info;
}

// Checks the signature and reads up to the image data of `data`, which `source` reads from for as long as
// `s` is used. False for anything that is not a plausible PNG.
bool openHeader(const QByteArray& data, ReadStructs& s, Source& source, Header& h) {
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) != 0)
        return false;
    if (!s.png || !s.info) return false;
    source = Source{reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()), 0};
    png_set_read_fn(s.png, &source, readBytes);
    h = Header{};
    // The plausibility check needs the header fields, so it comes after readHeader, and it runs
    // before any caller sizes a buffer from them.
    return readHeader(s.png, s.info, &h) && plausible(h, compressedImageBytes(data));
}

// Decodes with the transforms set up; with shrink above 1 the rows are converted and averaged a band at a
// time, so the whole picture is never held (interlaced files are read whole: their rows come in passes).
std::optional<Image> decodeRows(ReadStructs& s, Header& h, const Info& info, int shrink) {
    if (!setupTransforms(s.png, s.info, &h)) return std::nullopt;
    if (h.channels < 1 || h.channels > 4 || (h.outDepth != 8 && h.outDepth != 16)) return std::nullopt;
    // The buffers below are sized and stepped by rowBytes, so it must match the tightly packed row
    // that channels and depth imply.
    if (h.rowBytes != std::size_t(h.width) * h.channels * (h.outDepth / 8)) return std::nullopt;
    const auto type = h.outDepth == 16 ? ColorProfile::SampleType::uint16 : ColorProfile::SampleType::uint8;
    if (shrink > 1 && h.interlace == PNG_INTERLACE_NONE) {
        imaging::BoxShrinker shrinker(int(h.width), int(h.height), shrink);
        if (!shrinker.isValid()) return std::nullopt;
        // A band is a whole number of boxes, about 256 rows high: shrink 3 gives 85 * 3 = 255.
        // Above 256 the division gives 0, so the band becomes one box of `shrink` rows. Only the
        // last band can be shorter.
        const png_uint_32 band = png_uint_32(std::max(shrink, 256 / shrink * shrink));
        std::vector<unsigned char> pixels(h.rowBytes * band);
        std::vector<png_bytep> rows(band);
        for (png_uint_32 i = 0; i < band; ++i) rows[i] = pixels.data() + h.rowBytes * i;
        for (png_uint_32 y = 0; y < h.height; y += band) {
            const png_uint_32 n = std::min(band, h.height - y);
            if (!readSomeRows(s.png, rows.data(), n)) return std::nullopt;
            shrinker.add(ColorProfile::importPixels(pixels.data(), int(h.width), int(n), h.rowBytes, h.channels,
                                                    type, info.icc));
        }
        Image image = shrinker.finish();
        if (image.isEmpty()) return std::nullopt;
        return image;
    }
    std::vector<unsigned char> pixels(h.rowBytes * h.height);
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = pixels.data() + h.rowBytes * y;
    if (!readRows(s.png, rows.data())) return std::nullopt;
    Image image = ColorProfile::importPixels(pixels.data(), int(h.width), int(h.height), h.rowBytes, h.channels,
                                             type, info.icc);
    if (image.isEmpty()) return std::nullopt;
    return image;
}

} // namespace

std::optional<Info> readInfo(const QByteArray& data) {
    try {
        ReadStructs s;
        Source source{};
        Header h{};
        if (!openHeader(data, s, source, h)) return std::nullopt;
        return infoOf(h);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Image> decode(const QByteArray& data, int shrink) {
    try {
        ReadStructs s;
        Source source{};
        Header h{};
        if (!openHeader(data, s, source, h)) return std::nullopt;
        return decodeRows(s, h, infoOf(h), shrink);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        // A vector asked for more than its maximum size throws length_error rather than bad_alloc.
        return std::nullopt;
    }
}

namespace {

struct Sink {
    QByteArray bytes;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<Sink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), int(length));
}

// Memory needs no flushing, but the callback must exist: without one libpng falls back to its
// stdio flush, which would take the Sink for a FILE.
void flushBytes(png_structp) {}

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    WriteStructs() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~WriteStructs() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

int writeAll(png_structp png, png_infop info, int width, int height, int colourType, int bitDepth,
             const char* icc, int iccLength, png_bytep exif, int exifLength, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (iccLength > 0)
        png_set_iCCP(png, info, "ICC", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(icc),
                     png_uint_32(iccLength));
    else
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (exifLength > 0) png_set_eXIf_1(png, info, png_uint_32(exifLength), exif);
    png_write_info(png, info);
    // Has to come after png_write_info: libpng ignores the swap until the header has been written
    // and the bit depth is known to it.
    if (bitDepth == 16) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return 1;
}

// Bounds the memory for converted rows: a picture 8000 pixels wide at 16 bits needs 8000 * 3 * 2 *
// 64 = 3,072,000 bytes, whatever its height.
constexpr int bandRows = 64;

// Everything libpng touches between setjmp and its longjmp is plain data owned by the caller.
struct Job {
    const Image* image;
    const WriteOptions* options;
    const QByteArray* icc;
    QByteArray* exif;
    unsigned char* band;
};

// Sets all header chunks first, then converts and writes bands in turn, reusing job.band for each.
// The band must hold bandRows packed RGB rows at the chosen depth; write allocates it.
int writeStream(WriteStructs& w, std::FILE* file, const Job& job) {
    if (setjmp(png_jmpbuf(w.png))) return 0;
    const Image& image = *job.image;
    const int depth = job.options->bitDepth;
    png_init_io(w.png, file);
    png_set_IHDR(w.png, w.info, png_uint_32(image.width()), png_uint_32(image.height()), depth, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(w.png, w.info, job.options->space == ColorProfile::OutputSpace::displayP3 ? "Display P3" : "sRGB",
                 PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(job.icc->constData()),
                 png_uint_32(job.icc->size()));
    if (!job.exif->isEmpty())
        png_set_eXIf_1(w.png, w.info, png_uint_32(job.exif->size()), reinterpret_cast<png_bytep>(job.exif->data()));
    // pHYs counts whole pixels per metre: 300 dots per inch give 300 / 0.0254, rounded to 11811.
    // The cap of 1e6 keeps the result, about 39.4 million, within 32 bits.
    if (job.options->dotsPerInch > 0 && std::isfinite(job.options->dotsPerInch)) {
        const auto perMetre = png_uint_32(std::lround(std::min(job.options->dotsPerInch, 1e6) / 0.0254));
        png_set_pHYs(w.png, w.info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    // Fast filtering and compression: export files are large and written often.
    png_set_compression_level(w.png, 6);
    png_write_info(w.png, w.info);
    if (depth == 16) png_set_swap(w.png);
    const std::size_t rowBytes = std::size_t(image.width()) * 3 * (depth / 8);
    for (int y = 0; y < image.height(); y += bandRows) {
        const int n = std::min(bandRows, image.height() - y);
        ColorProfile::encodeRows(image, y, n, job.options->space, depth, job.band);
        for (int i = 0; i < n; ++i) png_write_row(w.png, job.band + rowBytes * i);
    }
    png_write_end(w.png, w.info);
    return 1;
}

} // namespace

QByteArray encode(const void* samples, int width, int height, int channels, int bitDepth, const QByteArray& icc,
                  const QByteArray& exif) {
    if (!samples || width <= 0 || height <= 0 || channels < 1 || channels > 4 || (bitDepth != 8 && bitDepth != 16))
        return {};
    static const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                PNG_COLOR_TYPE_RGB_ALPHA};
    WriteStructs s;
    if (!s.png || !s.info) return {};
    Sink sink;
    png_set_write_fn(s.png, &sink, writeBytes, flushBytes);
    const std::size_t rowBytes = std::size_t(width) * channels * (bitDepth / 8);
    std::vector<png_bytep> rows(height);
    // libpng's row pointers are not const, but it copies each row into its own buffer before
    // filtering or swapping, so the caller's samples stay as they were.
    auto* base = static_cast<png_bytep>(const_cast<void*>(samples));
    for (int y = 0; y < height; ++y) rows[y] = base + rowBytes * y;
    // png_set_eXIf_1 wants a mutable pointer. Calling data() on this copy detaches it, so the
    // caller's array is not exposed.
    QByteArray exifCopy = exif;
    if (!writeAll(s.png, s.info, width, height, types[channels - 1], bitDepth, icc.constData(), int(icc.size()),
                  reinterpret_cast<png_bytep>(exifCopy.data()), int(exifCopy.size()), rows.data()))
        return {};
    return sink.bytes;
}


// The caller opens and closes the file; on failure it may already hold part of a PNG. `error` may
// be null and is set only on failure.
bool write(std::FILE* file, const Image& image, const WriteOptions& options, QString* error) {
    const auto fail = [&](const char* reason) {
        if (error) *error = QString::fromLatin1(reason);
        return false;
    };
    if (!file) return fail("No file to write to.");
    if (image.isEmpty() || image.channels() != 4) return fail("There is no picture to write.");
    if (options.bitDepth != 8 && options.bitDepth != 16) return fail("PNG files hold 8 or 16 bits a sample.");
    WriteStructs w;
    if (!w.png || !w.info) return fail("The PNG writer couldn't start.");
    const QByteArray icc = ColorProfile::outputProfile(options.space);
    QByteArray exif = options.exif;
    std::vector<unsigned char> band(std::size_t(image.width()) * 3 * (options.bitDepth / 8) * bandRows);
    const Job job{&image, &options, &icc, &exif, band.data()};
    // stdio buffers its output, so a full disk may show up only at the flush. Without that check a
    // truncated file could be reported as written.
    if (!writeStream(w, file, job) || std::fflush(file) != 0 || std::ferror(file))
        return fail("The PNG file couldn't be written.");
    return true;
}

} // namespace lumivale::PngCodec
