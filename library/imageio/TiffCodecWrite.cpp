// Streaming 16-bit TIFF output of working-space images with their metadata directories, apart from the
// reader so that each reads on its own.
#include "imageio/TiffCodec.h"

#include "imageio/MetadataEncoder.h"

#include <tiffio.h>
#include <zlib.h>

// Qt's `emit` keyword macro collides with a TBB function of that name; keep it out of TBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::TiffCodec {

namespace {

// Owns the libtiff handle inside a unique_ptr, so each early return in write closes it, and with
// it the duplicated descriptor.
struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};

// Sets one tag from an Exiv2 value, shaped the way libtiff's own definition of the tag wants it (single
// value or array, counted or fixed, float or double rationals). Tags libtiff does not know are skipped.
void setTag(TIFF* t, const Exiv2::Exifdatum& datum) {
    const auto tag = std::uint32_t(datum.tag());
    // The lookup goes through the handle's current directory, so the same function serves EXIF,
    // GPS and image tags as long as the right directory was made current first.
    const TIFFField* field = TIFFFindField(t, tag, TIFF_ANY);
    if (!field) return;
    const TIFFDataType type = TIFFFieldDataType(field);
    if (type == TIFF_ASCII) {
        const std::string text = datum.toString();
        TIFFSetField(t, tag, text.c_str());
        return;
    }
    const long count = datum.count();
    if (count <= 0) return;
    const bool fractional = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    const int writeCount = TIFFFieldWriteCount(field);
    const bool passCount = TIFFFieldPassCount(field) != 0;
    // TIFFSetField is variadic and cannot check its arguments, so the C type passed must be
    // exactly what libtiff reads back: double for fractional tags, a 32-bit integer for LONG-like
    // ones, and int for narrower ones, which is what they promote to.
    if (!passCount && writeCount == 1) {
        if (fractional) TIFFSetField(t, tag, double(datum.toFloat(0)));
        else if (type == TIFF_LONG || type == TIFF_SLONG || type == TIFF_IFD)
            TIFFSetField(t, tag, std::uint32_t(datum.toLong(0)));
        else TIFFSetField(t, tag, int(datum.toLong(0)));
        return;
    }
    // Bytes per element that libtiff expects in the caller's array. For rationals it tells float
    // (4) from double (8) storage, so the buffer below must follow it rather than the on-disk
    // type.
    const int size = TIFFFieldSetGetSize(field);
    if (size != 1 && size != 2 && size != 4 && size != 8) return;
    // A tag with a fixed count is read at that full length whatever the datum holds. With a fixed
    // count of 3, a datum of 2 values leaves the third at zero, and a datum of 5 loses its last
    // two.
    const long n = passCount ? count : (writeCount > 0 ? writeCount : count);
    std::vector<unsigned char> values(std::size_t(n) * std::size_t(size), 0);
    for (long i = 0; i < n && i < count; ++i) {
        unsigned char* p = values.data() + std::size_t(i) * std::size_t(size);
        if (fractional && size == 4) {
            const float f = datum.toFloat(i);
            std::memcpy(p, &f, 4);
        } else if (fractional && size == 8) {
            const double d = datum.toFloat(i);
            std::memcpy(p, &d, 8);
        } else if (size == 1) {
            *p = static_cast<unsigned char>(datum.toLong(i));
        } else if (size == 2) {
            const auto v = std::uint16_t(datum.toLong(i));
            std::memcpy(p, &v, 2);
        } else if (size == 4) {
            const auto v = std::uint32_t(datum.toLong(i));
            std::memcpy(p, &v, 4);
        } else {
            const auto v = std::uint64_t(datum.toLong(i));
            std::memcpy(p, &v, 8);
        }
    }
    // Counted tags take the count before the pointer, and its width depends on the tag: 32-bit for
    // some, promoted to int for the others.
    if (!passCount) TIFFSetField(t, tag, values.data());
    else if (TIFFFieldSetGetCountSize(field) == 4) TIFFSetField(t, tag, std::uint32_t(n), values.data());
    else TIFFSetField(t, tag, int(n), values.data());
}

// Writes the datums of one group as a custom directory; its offset, or 0 when there is none.
std::uint64_t writeDirectory(TIFF* t, const Exiv2::ExifData& exif, const char* group, bool gps) {
    bool any = false;
    for (const auto& datum : exif) any = any || datum.groupName() == group;
    // Leaving before a directory is created keeps the handle on the image directory it already
    // has.
    if (!any) return 0;
    // These calls return 0 on success. They replace the handle's current directory, which is why
    // setTag then resolves tags against the EXIF or GPS set.
    if ((gps ? TIFFCreateGPSDirectory(t) : TIFFCreateEXIFDirectory(t)) != 0) return 0;
    for (const auto& datum : exif)
        if (datum.groupName() == group) setTag(t, datum);
    std::uint64_t offset = 0;
    const bool written = TIFFWriteCustomDirectory(t, &offset);
    // Creating the next directory does not free this one's values.
    TIFFFreeDirectory(t);
    // A directory that could not be written looks like an absent one: the caller leaves out its
    // pointer tag and goes on with the picture.
    return written ? offset : 0;
}

} // namespace

// Works in file order: metadata directories, image tags, compressed strips, then the image
// directory that refers to them all. A failure part way returns false with whatever was already
// written still in the file.
bool write(int descriptor, const Image& image, const WriteOptions& options, QString* error) {
    const auto fail = [&](const char* reason) {
        if (error) *error = QString::fromLatin1(reason);
        return false;
    };
    if (descriptor < 0) return fail("No file to write to.");
    // Four channels are required because the alpha path reads sample 4 * x + 3 of each source row.
    if (image.isEmpty() || image.channels() != 4) return fail("There is no picture to write.");
    // libtiff closes what it opens: give it its own descriptor onto the same file.
    const int own = ::dup(descriptor);
    if (own < 0) return fail("The TIFF file couldn't be opened for writing.");
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFFdOpen(own, "export.tif", "w"));
    // When opening fails libtiff has not taken over the duplicate, so it is closed here by hand.
    if (!tiff) {
        ::close(own);
        return fail("The TIFF file couldn't be opened for writing.");
    }
    TIFF* t = tiff.get();
    const Exiv2::ExifData exif = MetadataEncoder::exifData(options.properties);
    // The EXIF and GPS directories go first, so the image directory can point at them when it is written.
    const std::uint64_t exifOffset = writeDirectory(t, exif, "Photo", false);
    const std::uint64_t gpsOffset = writeDirectory(t, exif, "GPSInfo", true);
    // After a custom directory the handle no longer describes an image, so a fresh image directory
    // is needed before the tags below are set.
    if ((exifOffset || gpsOffset) && TIFFCreateDirectory(t) != 0) return fail("The TIFF file couldn't be written.");

    const int width = image.width(), height = image.height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
    const int channels = options.alpha ? 4 : 3;
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    if (options.alpha) {
        const std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, std::uint16_t(SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(t, TIFFTAG_PREDICTOR, std::uint16_t(PREDICTOR_HORIZONTAL));
    TIFFSetField(t, TIFFTAG_ZIPQUALITY, 4);
    for (const auto& datum : exif)
        if (datum.groupName() == "Image" && datum.tagName() != "Orientation") setTag(t, datum);
    // The loop above skips the source's orientation because rows are stored from the top of the
    // image down.
    TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(ORIENTATION_TOPLEFT));
    // Set after the metadata loop, so a positive finite value replaces any resolution found in the
    // properties.
    if (options.dotsPerInch > 0 && std::isfinite(options.dotsPerInch)) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, double(options.dotsPerInch));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, double(options.dotsPerInch));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, std::uint16_t(RESUNIT_INCH));
    }
    const QByteArray icc = ColorProfile::outputProfile(options.space);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    QByteArray iptc = MetadataEncoder::iptcRecords(options.properties);
    if (!iptc.isEmpty()) {
        const TIFFField* field = TIFFFindField(t, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
        // Where libtiff counts this tag in 32-bit words, the data is padded to a multiple of four:
        // 10 bytes gain 2 zeros and are passed as 3 words, while 12 bytes gain none. Otherwise the
        // count is in bytes.
        if (field && TIFFFieldSetGetSize(field) == 4) {
            iptc.append(QByteArray((4 - iptc.size() % 4) % 4, '\0'));
            TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(iptc.size() / 4), iptc.constData());
        } else if (field) {
            TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(iptc.size()), iptc.constData());
        }
    }
    if (exifOffset) TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
    if (gpsOffset) TIFFSetField(t, TIFFTAG_GPSIFD, gpsOffset);
    // Strips are predicted and deflated in parallel, then written in order as they would be by libtiff.
    constexpr int stripRows = 32;
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(stripRows));
    const std::size_t rowSamples = std::size_t(width) * channels;
    // Rounds up: a height of 100 gives 131 / 32 = 4 strips, the last holding the 4 rows from 96.
    const int strips = (height + stripRows - 1) / stripRows;
    constexpr int batch = 64; // strips held at once
    std::vector<QByteArray> packed(batch);
    // Working in batches limits the compressed data held to 64 strips, or 2048 rows, and the
    // buffers in packed are reused from one batch to the next.
    for (int first = 0; first < strips; first += batch) {
        const int count = std::min(batch, strips - first);
        // A worker cannot return from write itself, so it raises this flag, which is read once all
        // the workers have finished.
        std::atomic<bool> ok = true;
        tbb::parallel_for(0, count, [&](int k) {
            const int y = (first + k) * stripRows, n = std::min(stripRows, height - y);
            std::vector<std::uint16_t> band(rowSamples * n);
            if (!options.alpha) {
                ColorProfile::encodeRows(image, y, n, options.space, 16, band.data());
            } else {
                // The colour rows come back with three samples per pixel, so they are converted
                // into a separate buffer and interleaved with alpha taken straight from the
                // source.
                std::vector<std::uint16_t> rgb(std::size_t(width) * 3 * n);
                ColorProfile::encodeRows(image, y, n, options.space, 16, rgb.data());
                for (int i = 0; i < n; ++i) {
                    const float* src = image.row(y + i);
                    for (int x = 0; x < width; ++x) {
                        std::uint16_t* dst = band.data() + rowSamples * i + std::size_t(x) * 4;
                        const std::uint16_t* c = rgb.data() + (std::size_t(i) * width + x) * 3;
                        dst[0] = c[0];
                        dst[1] = c[1];
                        dst[2] = c[2];
                        // Alpha is only clamped and scaled, with no colour conversion: 0.5 becomes
                        // 32767.5 and rounds to 32768.
                        dst[3] = std::uint16_t(std::lround(std::clamp(src[4 * x + 3], 0.0f, 1.0f) * 65535.0f));
                    }
                }
            }
            // Horizontal differencing, as the predictor tag tells readers to undo.
            for (int i = 0; i < n; ++i) {
                std::uint16_t* row = band.data() + rowSamples * i;
                // Goes right to left so that each subtraction still sees its left neighbour's
                // original value, and leaves the first pixel whole. Red samples 100, 110, 105
                // become 100, 10, 65531, the last wrapping modulo 65536.
                for (std::size_t j = rowSamples - 1; j >= std::size_t(channels); --j)
                    row[j] = std::uint16_t(row[j] - row[j - channels]);
            }
            const uLong size = uLong(band.size() * sizeof(std::uint16_t));
            uLongf bound = compressBound(size);
            QByteArray& out = packed[k];
            out.resize(qsizetype(bound));
            // On entry bound is the buffer's capacity, on return the compressed length. Each strip
            // is a complete zlib stream, so readers can inflate it alone.
            if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(band.data()),
                          size, 4) != Z_OK) {
                ok = false;
                return;
            }
            out.resize(qsizetype(bound));
        });
        if (!ok) return fail("The TIFF file couldn't be written.");
        // Only this thread touches the libtiff handle. Raw strips bypass its predictor and
        // compressor, so the bytes must already match the tags set above.
        for (int k = 0; k < count; ++k)
            if (TIFFWriteRawStrip(t, std::uint32_t(first + k), packed[k].data(), tmsize_t(packed[k].size())) < 0)
                return fail("The TIFF file couldn't be written.");
    }
    // Comes after the strips because the directory records their offsets and lengths.
    if (!TIFFWriteDirectory(t)) return fail("The TIFF file couldn't be written.");
    // release() keeps the deleter from closing the handle a second time; the caller's descriptor
    // stays open.
    TIFFClose(tiff.release());
    return true;
}

} // namespace lumivale::TiffCodec
