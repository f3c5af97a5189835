#include "imageio/JpegCodec.h"

#include "imageio/ColorProfile.h"
#include "imageio/Exiv2Support.h"
#include "imaging/BufferPool.h"

#include <tbb/parallel_for.h>
#include <turbojpeg.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::JpegCodec {

namespace {

struct HandleCloser {
    void operator()(void* h) const {
        if (h) tjDestroy(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

int orientationOfExif(const unsigned char* tiff, std::size_t size) {
    try {
        Exiv2Support::prepare();
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiff, std::uint32_t(size));
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0) {
            const long o = it->toLong(0);
            if (o >= 1 && o <= 8) return int(o);
        }
    } catch (...) {
    }
    return 1;
}

// Reads the markers of the n bytes at b up to the first scan; fileSize is the whole file's.
std::optional<Info> readInfoOf(const unsigned char* b, std::size_t n, std::size_t fileSize) {
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    Info info;
    std::map<int, QByteArray> iccChunks;
    bool haveFrame = false;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF) {
            ++i; // tolerate stray bytes between segments
            continue;
        }
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;
        const std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (length < 2) break;
        if (i + 2 + length > n) break;
        const unsigned char* p = b + i + 4;
        const std::size_t size = length - 2;
        if (marker == 0xE1 && size > 14 && std::equal(p, p + 6, "Exif\0\0"))
            info.orientation = orientationOfExif(p + 6, size - 6);
        else if (marker == 0xE2 && size > 14 && std::equal(p, p + 12, "ICC_PROFILE\0"))
            iccChunks[p[12]] += QByteArray(reinterpret_cast<const char*>(p + 14), int(size - 14));
        else if (marker == 0xEE && size >= 5 && std::equal(p, p + 5, "Adobe"))
            info.adobe = true;
        else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
                 size >= 6 && !haveFrame) {
            info.precision = p[0];
            info.height = (p[1] << 8) | p[2];
            info.width = (p[3] << 8) | p[4];
            info.components = p[5];
            haveFrame = true;
        }
        i += 2 + length;
    }
    if (!haveFrame || info.width <= 0 || info.height <= 0) return std::nullopt;
    const double pixels = double(info.width) * info.height;
    if (pixels > double(Image::maxPixels)) return std::nullopt;
    // Even a flat picture needs a couple of bits per 8x8 block; a header claiming far more pixels than
    // the file could describe would only make us allocate gigabytes of grey.
    if (pixels > 16e6 && double(fileSize) * 2048 < pixels) return std::nullopt;
    for (const auto& [seq, chunk] : iccChunks) info.icc += chunk;
    return info;
}

// A window on a file, kept per thread: scanning a folder reads every file's header into the same memory
// instead of mapping fresh pages for each.
struct Window {
    // Headers run this long only with many XMP or maker-note segments; past it, no frame header is sought.
    static constexpr std::size_t maxHeaderBytes = std::size_t(64) << 20;
    static constexpr std::size_t chunk = std::size_t(64) << 10;
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    std::size_t start = 0, size = 0; // the file bytes held
    int fd = -1;
    std::size_t fileSize = 0;

    // The `count` bytes at `at`, or null when the file ends first. Reads a chunk at least, from `at`.
    const unsigned char* at(std::size_t at, std::size_t count) {
        if (at >= start && at + count <= start + size) return bytes.get() + (at - start);
        if (at + count > fileSize) return nullptr;
        const std::size_t want = std::min(std::max(count, chunk), fileSize - at);
        if (want > capacity) {
            bytes = std::make_unique_for_overwrite<unsigned char[]>(want);
            capacity = want;
        }
        start = at;
        size = 0;
        while (size < want) {
            const ssize_t got = ::pread(fd, bytes.get() + size, want - size, off_t(at + size));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            size += std::size_t(got);
        }
        return size >= count ? bytes.get() : nullptr;
    }
    void trim() {
        if (capacity <= chunk) return;
        bytes.reset();
        capacity = 0;
    }
};

// Whether readInfoOf looks into a segment: the frame header, Exif, ICC profile and Adobe segments.
bool segmentIsRead(unsigned char marker, const unsigned char* p, std::size_t size) {
    if (marker >= 0xC0 && marker <= 0xCF) return marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (marker == 0xE1) return size >= 6 && std::equal(p, p + 6, "Exif\0\0");
    if (marker == 0xE2) return size >= 12 && std::equal(p, p + 12, "ICC_PROFILE\0");
    if (marker == 0xEE) return size >= 5 && std::equal(p, p + 5, "Adobe");
    return false;
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

} // namespace

std::optional<Info> readInfo(const QByteArray& data) {
    const std::size_t n = std::size_t(data.size());
    return readInfoOf(reinterpret_cast<const unsigned char*>(data.constData()), n, n);
}

std::optional<Info> readFileInfo(const QString& path) try {
    // Not blocking, and only regular files: opening or reading a pipe or a device could wait for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const FileCloser closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return std::nullopt;
    const auto fileSize = std::size_t(status.st_size);

    // Walks the segments up to the first scan, wherever the Exif or the frame header lies, reading the
    // segments that tell something and stepping over the rest (comments, thumbnails, maker data).
    thread_local Window window;
    window.fd = fd;
    window.fileSize = fileSize;
    window.start = window.size = 0;
    std::vector<unsigned char> kept{0xFF, 0xD8};
    const unsigned char* soi = window.at(0, 2);
    if (!soi || soi[0] != 0xFF || soi[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i < Window::maxHeaderBytes) {
        const unsigned char* m = window.at(i, 4);
        if (!m) break;
        if (m[0] != 0xFF || m[1] == 0xFF) {
            ++i; // tolerate stray bytes between segments
            continue;
        }
        const unsigned char marker = m[1];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t length = (std::size_t(m[2]) << 8) | m[3];
        if (marker == 0xD9 || marker == 0xDA || length < 2) break;
        const std::size_t peek = std::min<std::size_t>(length - 2, 12);
        const unsigned char* p = window.at(i + 4, peek);
        if (!p) break;
        if (segmentIsRead(marker, p, length - 2)) {
            const unsigned char* whole = window.at(i, 2 + length);
            if (!whole) break;
            kept.insert(kept.end(), whole, whole + 2 + length);
        }
        i += 2 + length;
    }
    kept.insert(kept.end(), {0xFF, 0xD9});
    window.trim();
    return readInfoOf(kept.data(), kept.size(), fileSize);
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

std::optional<Samples> decodeSamples(const QByteArray& data, int minLongSide) try {
    Handle handle(tjInitDecompress());
    if (!handle) return std::nullopt;
    auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const unsigned long size = (unsigned long)data.size();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || double(width) * height > double(Image::maxPixels)) return std::nullopt;

    Samples out;
    out.width = width;
    out.height = height;
    if (minLongSide > 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        double best = 2.0;
        for (int k = 0; k < count; ++k) {
            const tjscalingfactor f = factors[k];
            const double ratio = double(f.num) / f.denom;
            if (ratio > 1.0 || ratio < 0.125 || ratio >= best) continue;
            const int w = TJSCALED(width, f), h = TJSCALED(height, f);
            if (std::max(w, h) >= std::min(minLongSide, std::max(width, height))) {
                best = ratio;
                out.width = w;
                out.height = h;
            }
        }
    }

    out.cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int format = out.cmyk ? TJPF_CMYK : colorspace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
    out.components = tjPixelSize[format];
    const std::size_t byteCount = std::size_t(out.width) * out.height * out.components;
    out.bytes = imaging::BufferPool::take<unsigned char>(byteCount);
    // What a damaged scan leaves undecoded reads as black, the same every time.
    std::memset(out.bytes.get(), 0, byteCount);
    if (tjDecompress2(handle.get(), bytes, size, out.bytes.get(), out.width, out.width * out.components, out.height,
                      format, 0) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING)
        return std::nullopt; // a warning (such as a truncated scan) still leaves a usable picture
    return out;
} catch (const std::bad_alloc&) {
    return std::nullopt;
} catch (const std::length_error&) {
    return std::nullopt;
}

std::optional<Image> decode(const QByteArray& data, const Info& info, int minLongSide) try {
    const std::optional<Samples> samples = decodeSamples(data, minLongSide);
    if (!samples) return std::nullopt;
    const int w = samples->width, h = samples->height;
    if (samples->cmyk) {
        Image image(w, h, 4);
        if (image.isEmpty()) return std::nullopt;
        ColorProfile::cmykToWorkingSpace(samples->bytes.get(), std::size_t(w) * h, info.adobe, info.icc,
                                         image.mutableData());
        return image;
    }
    Image image = ColorProfile::importPixels(samples->bytes.get(), w, h, std::size_t(w) * samples->components,
                                             samples->components, ColorProfile::SampleType::uint8, info.icc);
    if (image.isEmpty()) return std::nullopt;
    return image;
} catch (const std::bad_alloc&) {
    return std::nullopt;
} catch (const std::length_error&) {
    return std::nullopt;
}

namespace {

// libjpeg reports errors by longjmp. The frames it jumps across (its own, the callbacks and compress()
// below) hold plain C data only, so jumping back skips no destructor; the C++ objects live in encode().
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorExit*>(c->err)->jump, 1); }
void onMessage(j_common_ptr) {}
void onEmit(j_common_ptr, int) {}

void installErrorExit(jpeg_compress_struct& c, ErrorExit& error) {
    c.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onError;
    error.manager.output_message = onMessage;
    error.manager.emit_message = onEmit;
}

// The compressed bytes, in one malloc'd block that grows by doubling; freed by encode() whatever happens.
struct Destination {
    jpeg_destination_mgr manager;
    unsigned char* bytes;
    std::size_t capacity;
};

void startDestination(j_compress_ptr) {}

boolean growDestination(j_compress_ptr c) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    auto* grown = static_cast<unsigned char*>(std::realloc(d->bytes, d->capacity * 2));
    if (!grown) {
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
    d->bytes = grown;
    d->manager.next_output_byte = grown + d->capacity;
    d->manager.free_in_buffer = d->capacity;
    d->capacity *= 2;
    return TRUE;
}

void endDestination(j_compress_ptr) {}

// Fills `rows` 8-bit rows from `firstRow` on into `out`; runs between libjpeg calls, never inside them.
using FillRows = void (*)(const void* context, int firstRow, int rows, unsigned char* out);

constexpr int bandRows = 64;

struct Settings {
    int width, height, components, quality;
    const void* context;
    FillRows fill;
    unsigned char* band;
    // Written after the JFIF header when set: APP1 EXIF (TIFF header first), the ICC profile, APP13
    // Photoshop resources; and the JFIF pixel density in dots per inch when above 0.
    const QByteArray* exif = nullptr;
    const QByteArray* icc = nullptr;
    const QByteArray* photoshop = nullptr;
    int dotsPerInch = 0;
    int restartInterval = 0; // in MCUs; 0 writes no restart markers
};

// Full colour resolution at high quality, 4:2:0 below.
bool fullChroma(const Settings& s) { return s.components == 3 && s.quality >= 90; }

// The EXIF marker's payload: "Exif\0\0" and the block, when it fits a segment.
constexpr std::size_t maxMarkerBytes = 65533;

void writeMarkers(jpeg_compress_struct* c, const Settings* s) {
    if (s->exif && !s->exif->isEmpty() && std::size_t(s->exif->size()) + 6 <= maxMarkerBytes) {
        std::vector<JOCTET> payload(std::size_t(s->exif->size()) + 6);
        std::copy_n("Exif\0\0", 6, payload.begin());
        std::copy(s->exif->begin(), s->exif->end(), payload.begin() + 6);
        jpeg_write_marker(c, JPEG_APP0 + 1, payload.data(), unsigned(payload.size()));
    }
    if (s->icc && !s->icc->isEmpty())
        jpeg_write_icc_profile(c, reinterpret_cast<const JOCTET*>(s->icc->constData()), unsigned(s->icc->size()));
    if (s->photoshop && !s->photoshop->isEmpty() && std::size_t(s->photoshop->size()) + 14 <= maxMarkerBytes) {
        std::vector<JOCTET> payload(std::size_t(s->photoshop->size()) + 14);
        std::copy_n("Photoshop 3.0\0", 14, payload.begin());
        std::copy(s->photoshop->begin(), s->photoshop->end(), payload.begin() + 14);
        jpeg_write_marker(c, JPEG_APP0 + 13, payload.data(), unsigned(payload.size()));
    }
}

// Writes into `destination`, or into `file` when that is set.
int compress(jpeg_compress_struct* c, ErrorExit* error, Destination* destination, const Settings* s,
             std::FILE* file = nullptr) {
    if (setjmp(error->jump)) return 0;
    jpeg_create_compress(c);
    if (file) jpeg_stdio_dest(c, file);
    else c->dest = &destination->manager;
    c->image_width = JDIMENSION(s->width);
    c->image_height = JDIMENSION(s->height);
    c->input_components = s->components;
    c->in_color_space = s->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, s->quality, TRUE);
    if (fullChroma(*s))
        for (int k = 0; k < 3; ++k) c->comp_info[k].h_samp_factor = c->comp_info[k].v_samp_factor = 1;
    c->restart_interval = unsigned(s->restartInterval);
    if (s->dotsPerInch > 0) {
        c->density_unit = 1;
        c->X_density = c->Y_density = UINT16(std::min(s->dotsPerInch, 65535));
    }
    jpeg_start_compress(c, TRUE);
    writeMarkers(c, s);
    JSAMPROW rows[bandRows];
    const std::size_t stride = std::size_t(s->width) * s->components;
    for (int y = 0; y < s->height; y += bandRows) {
        const int n = std::min(bandRows, s->height - y);
        s->fill(s->context, y, n, s->band);
        for (int i = 0; i < n; ++i) rows[i] = s->band + stride * i;
        for (int done = 0; done < n;) done += int(jpeg_write_scanlines(c, rows + done, JDIMENSION(n - done)));
    }
    jpeg_finish_compress(c);
    return 1;
}

void fillSrgb8(const void* context, int firstRow, int rows, unsigned char* out) {
    ColorProfile::toSrgb8(*static_cast<const Image*>(context), firstRow, rows, out);
}

struct OutputRows {
    const Image* image;
    ColorProfile::OutputSpace space;
};

void fillOutput8(const void* context, int firstRow, int rows, unsigned char* out) {
    const auto* o = static_cast<const OutputRows*>(context);
    ColorProfile::encodeRows(*o->image, firstRow, rows, o->space, 8, out);
}

} // namespace

namespace {

// Compresses into memory; empty on failure.
QByteArray compressToBytes(const Settings& s) {
    Destination destination{};
    destination.capacity = std::max<std::size_t>(std::size_t(1) << 16, std::size_t(s.width) * s.height / 4);
    destination.bytes = static_cast<unsigned char*>(std::malloc(destination.capacity));
    if (!destination.bytes) return {};
    destination.manager.next_output_byte = destination.bytes;
    destination.manager.free_in_buffer = destination.capacity;
    destination.manager.init_destination = startDestination;
    destination.manager.empty_output_buffer = growDestination;
    destination.manager.term_destination = endDestination;

    ErrorExit error;
    jpeg_compress_struct c{};
    installErrorExit(c, error);
    const bool done = compress(&c, &error, &destination, &s) == 1;
    jpeg_destroy_compress(&c);
    const std::size_t size = destination.capacity - destination.manager.free_in_buffer;
    QByteArray out;
    if (done && size <= std::size_t(INT_MAX))
        out = QByteArray(reinterpret_cast<const char*>(destination.bytes), int(size));
    std::free(destination.bytes);
    return out;
}

int qualityPercent(double quality, double fallback) {
    return std::clamp(int(std::lround((std::isfinite(quality) ? quality : fallback) * 100)), 1, 100);
}

// One strip of a picture whose rows are made on request: its rows from firstRow on are read a band at a
// time and turned into sRGB codes.
struct StripRows {
    const std::function<void(int, int, float*)>* read = nullptr;
    int firstRow = 0;
    mutable Image floats; // one band
};

void fillStrip(const void* context, int firstRow, int rows, unsigned char* out) {
    const auto* strip = static_cast<const StripRows*>(context);
    (*strip->read)(strip->firstRow + firstRow, rows, strip->floats.mutableData());
    ColorProfile::toSrgb8(strip->floats, 0, rows, out);
}

// Where the coded data of a JPEG made by compress() begins, just past its scan header, and where its
// frame header keeps the height. 0 when there is no scan.
std::size_t scanDataStart(const QByteArray& jpeg, std::size_t& heightField) {
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const std::size_t n = std::size_t(jpeg.size());
    std::size_t i = 2;
    while (i + 4 <= n && b[i] == 0xFF) {
        const unsigned char marker = b[i + 1];
        const std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (marker == 0xC0 || marker == 0xC1) heightField = i + 5;
        if (marker == 0xDA) return i + 2 + length <= n ? i + 2 + length : 0;
        i += 2 + length;
    }
    return 0;
}

} // namespace

QByteArray encode(const Image& image, double quality) {
    if (image.isEmpty() || (image.channels() != 4 && image.channels() != 1)) return {};
    Settings s;
    s.width = image.width();
    s.height = image.height();
    s.components = image.channels() == 1 ? 1 : 3;
    s.quality = qualityPercent(quality, 0.8);
    s.context = &image;
    s.fill = fillSrgb8;
    if (s.width > JPEG_MAX_DIMENSION || s.height > JPEG_MAX_DIMENSION) return {};
    // Rows are converted and compressed a band at a time, so no 8-bit copy of the whole picture is made.
    std::vector<unsigned char> band(std::size_t(s.width) * s.components * bandRows);
    s.band = band.data();
    return compressToBytes(s);
}

QByteArray encode(int width, int height, const std::function<void(int, int, float*)>& read, double quality) try {
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION || !read) return {};
    // libjpeg compresses on one core. The picture is cut into strips of whole MCU rows, each compressed on
    // its own as one restart interval, so that the strips are compressed at once and joined with restart
    // markers: the same coded blocks a single pass would give.
    Settings s;
    s.width = width;
    s.height = height;
    s.components = 3;
    s.quality = qualityPercent(quality, 0.8);
    const int mcu = fullChroma(s) ? 8 : 16;
    const int mcusPerRow = (width + mcu - 1) / mcu;
    const int mcuRows = std::max(1, std::min(256 / mcu, 65535 / mcusPerRow));
    const int stripRows = mcuRows * mcu;
    const int strips = (height + stripRows - 1) / stripRows;
    s.restartInterval = mcuRows * mcusPerRow;
    std::vector<QByteArray> parts(static_cast<std::size_t>(strips));
    tbb::parallel_for(0, strips, [&](int k) {
        StripRows strip;
        strip.read = &read;
        strip.firstRow = k * stripRows;
        Settings own = s;
        own.height = std::min(stripRows, height - strip.firstRow);
        strip.floats = Image::uninitialized({0, 0, width, std::min(bandRows, own.height)}, 4);
        if (strip.floats.isEmpty()) return;
        std::vector<unsigned char> band(std::size_t(width) * 3 * bandRows);
        own.context = &strip;
        own.fill = fillStrip;
        own.band = band.data();
        parts[std::size_t(k)] = compressToBytes(own);
    });
    // The first strip's headers with the whole picture's height, then each strip's coded data without its
    // end of image, a restart marker between every two, and the end of image.
    std::size_t heightField = 0;
    const std::size_t headerEnd = scanDataStart(parts[0], heightField);
    if (headerEnd == 0 || heightField == 0) return {};
    QByteArray out = parts[0].left(qsizetype(headerEnd));
    out[qsizetype(heightField)] = char(height >> 8);
    out[qsizetype(heightField + 1)] = char(height & 0xFF);
    for (int k = 0; k < strips; ++k) {
        const QByteArray& part = parts[std::size_t(k)];
        std::size_t unused = 0;
        const std::size_t start = scanDataStart(part, unused);
        if (start == 0 || std::size_t(part.size()) < start + 2) return {};
        if (k > 0) {
            out.append(char(0xFF));
            out.append(char(0xD0 + (k - 1) % 8));
        }
        out.append(part.constData() + start, part.size() - qsizetype(start) - 2);
    }
    out.append(char(0xFF));
    out.append(char(0xD9));
    return out;
} catch (const std::bad_alloc&) {
    return {};
}

bool write(std::FILE* file, const Image& image, const WriteOptions& options, QString* error) {
    const auto fail = [&](const char* reason) {
        if (error) *error = QString::fromLatin1(reason);
        return false;
    };
    if (!file) return fail("No file to write to.");
    if (image.isEmpty() || image.channels() != 4) return fail("There is no picture to write.");
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION)
        return fail("The picture is too large for a JPEG file (at most 65500 pixels a side).");
    const OutputRows rows{&image, options.space};
    const QByteArray icc = ColorProfile::outputProfile(options.space);
    Settings s;
    s.width = image.width();
    s.height = image.height();
    s.components = 3;
    s.quality = std::clamp(int(std::lround((std::isfinite(options.quality) ? options.quality : 0.9) * 100)), 1, 100);
    s.context = &rows;
    s.fill = fillOutput8;
    std::vector<unsigned char> band(std::size_t(s.width) * 3 * bandRows);
    s.band = band.data();
    s.exif = &options.exif;
    s.icc = &icc;
    s.photoshop = &options.photoshopIptc;
    s.dotsPerInch = options.dotsPerInch > 0 && std::isfinite(options.dotsPerInch)
                        ? int(std::min(65535.0, std::round(options.dotsPerInch)))
                        : 0;

    ErrorExit errorExit;
    jpeg_compress_struct c{};
    installErrorExit(c, errorExit);
    const bool done = compress(&c, &errorExit, nullptr, &s, file) == 1;
    jpeg_destroy_compress(&c);
    if (!done || std::ferror(file)) return fail("The JPEG file couldn't be written.");
    return true;
}

} // namespace lumivale::JpegCodec
