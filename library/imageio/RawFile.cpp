/*
 * Opens camera RAW files with LibRaw and turns down those whose sensor data is cut short, missing
 * or implausible. A successful open() comes first: it sets the open_ flag that unpack() and
 * unpackThumbnail() require, and RawProbe is asked before LibRaw starts on the file at either of
 * these steps or in open(). LibRaw's error callbacks and unpack() share dataError_, so trouble
 * reported during decoding fails the unpack. A separate path reads the TIFF directories directly
 * and compares the camera they name with LibRaw's list, which lets looksDamaged() judge a file
 * that LibRaw cannot open.
 */
#include "imageio/RawFile.h"

#include "imageio/RawProbe.h"
#include "imaging/Image.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <libraw/libraw.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumivale {

namespace {

// LibRaw's flip (dcraw's convention) to the EXIF orientation number.
int exifOrientationOfFlip(int flip) {
    // The flip value is a set of bits: 1 mirrors left to right, 2 mirrors top to bottom, 4 swaps
    // rows and columns. So 3 = 1 + 2 is a half turn, EXIF 3, and 6 = 4 + 2 is a quarter turn, EXIF
    // 6. 0 and unlisted values count as upright.
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

// LibRaw with the parsed TIFF directories in view, to tell where the sensor data ends.
class Reader : public LibRaw {
public:
    using LibRaw::LibRaw;

    // The file offset just past the sensor data as the directories and LibRaw's decoder describe it:
    // its strips' offsets and byte counts, LibRaw's own data size, and for uncompressed data the bytes
    // its size needs. 0 when nothing is known.
    std::int64_t sensorDataEnd() const {
        const auto& u = libraw_internal_data.unpacker_data;
        const std::int64_t start = u.data_offset;
        if (start <= 0) return 0;
        std::int64_t end = u.data_size > 0 ? start + std::int64_t(u.data_size) : 0;
        // The directory count comes from parsing the file, so it is held to the size of the
        // tiff_ifd array.
        const unsigned count = std::min<unsigned>(libraw_internal_data.identify_data.tiff_nifds, LIBRAW_IFD_MAXCOUNT);
        for (unsigned i = 0; i < count; ++i) {
            const tiff_ifd_t& t = tiff_ifd[i];
            const bool strips = t.strip_offsets && t.strip_byte_counts && t.strip_offsets_count > 0 &&
                                t.strip_byte_counts_count == t.strip_offsets_count;
            // Directories that do not start where the sensor data starts, such as those of
            // previews, say nothing about its end.
            if (t.offset != start && !(strips && t.strip_offsets[0] == start)) continue;
            if (t.t_tile_width > 0 && t.t_tile_length > 0) continue; // tile offsets are read while unpacking
            if (strips)
                for (int k = 0; k < t.strip_offsets_count; ++k)
                    end = std::max(end, std::int64_t(unsigned(t.strip_offsets[k])) +
                                            std::int64_t(unsigned(t.strip_byte_counts[k])));
            else if (t.bytes > 0)
                end = std::max(end, std::int64_t(unsigned(t.offset)) + std::int64_t(unsigned(t.bytes)));
            // Compression 1 is plain uncompressed data, so the size follows from the dimensions.
            // Rows are rounded up to whole bytes: 5 pixels of 12 bits with one sample are 60 bits,
            // (60 + 7) / 8 = 8 bytes.
            if (t.comp == 1 && t.bps > 0 && t.t_width > 0 && t.t_height > 0) {
                const std::int64_t rowBytes = (std::int64_t(t.t_width) * t.bps * std::max(1, t.samples) + 7) / 8;
                end = std::max(end, start + rowBytes * t.t_height);
            }
        }
        return end;
    }
};

// A maker's first word, lower case, with the odd names cameras give for the same maker.
QString makerWord(const QString& text) {
    // Keeping one word makes "NIKON CORPORATION" and "Nikon" equal. Both sides of a comparison
    // must pass through here, since the renamed makers match only if the list is renamed the same
    // way.
    QString word = text.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    word.remove(QLatin1Char(','));
    if (word == QLatin1String("ricoh")) return QStringLiteral("pentax");
    if (word == QLatin1String("fuji")) return QStringLiteral("fujifilm");
    return word;
}

// The makers LibRaw lists cameras of, by makerWord.
const QSet<QString>& knownMakers() {
    // Built once, on first use. It relies on makerWord and not on cameraKey, because cameraKey
    // calls this function and would enter the initialisation again.
    static const QSet<QString> makers = [] {
        QSet<QString> out;
        const char** names = LibRaw::cameraList();
        for (int i = 0; names && i < LibRaw::cameraCount() && names[i]; ++i)
            out.insert(makerWord(QString::fromLatin1(names[i])));
        return out;
    }();
    return makers;
}

// "maker|model" in lower case: the model without a leading maker name or a trailing nickname in brackets.
QString cameraKey(const QString& make, const QString& model) {
    QString maker = makerWord(make), rest = model.simplified().toLower();
    const QString first = makerWord(rest);
    // A maker named in the model wins over the make field. "NIKON CORPORATION" with "NIKON D850"
    // gives "nikon|d850", and "Ricoh" with "PENTAX K-1" gives "pentax|k-1".
    if (!first.isEmpty() && (first == maker || knownMakers().contains(first))) {
        maker = first;
        rest = rest.section(QLatin1Char(' '), 1);
    }
    if (const qsizetype bracket = rest.indexOf(QLatin1String(" (")); bracket > 0) rest.truncate(bracket);
    return maker + QLatin1Char('|') + rest.trimmed();
}

// The cameras LibRaw lists, by cameraKey.
const QSet<QString>& knownCameras() {
    static const QSet<QString> cameras = [] {
        QSet<QString> out;
        const char** names = LibRaw::cameraList();
        for (int i = 0; names && i < LibRaw::cameraCount() && names[i]; ++i) {
            const QString name = QString::fromLatin1(names[i]);
            // List entries go through the same cameraKey as a file's make and model, so a change
            // to its rules affects both sides alike.
            out.insert(cameraKey(name.section(QLatin1Char(' '), 0, 0), name));
        }
        return out;
    }();
    return cameras;
}

// The TIFF structure of a RAW file: the camera it names and whether anything it points at lies past the
// file's end.
struct TiffHead {
    QString make, model;
    bool pointsPastEnd = false;
};

// Walks the directories from the header's first offset, keeping the offsets still to visit in a
// stack. A file that cannot be opened or has no TIFF byte order mark gives an empty head, which
// callers must take as unknown.
TiffHead readTiffHead(const QString& path) {
    TiffHead head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return head;
    const qint64 size = file.size();
    const auto read = [&](qint64 at, qint64 count) -> QByteArray {
        // Ranges outside the file and short reads both come back empty, so callers need one check,
        // and a count taken from a broken file is refused before any memory is set aside for it.
        if (at < 0 || count < 0 || at + count > size || !file.seek(at)) return {};
        QByteArray bytes = file.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    };
    const QByteArray header = read(0, 8);
    // Only the byte order mark is tested, not the number after it, so RAW formats that use the
    // TIFF layout with their own number are read too.
    if (header.size() < 8 || !(header.startsWith("II") || header.startsWith("MM"))) return head;
    const bool little = header[0] == 'I';
    const auto u16 = [little](const char* p) -> std::uint32_t {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return little ? b[0] | (b[1] << 8) : (b[0] << 8) | b[1];
    };
    // The top byte is widened to unsigned before the shift, as shifting it into the sign bit of an
    // int would spoil offsets of 2 GiB and more.
    const auto u32 = [little](const char* p) -> std::uint32_t {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return little ? std::uint32_t(b[0] | (b[1] << 8) | (b[2] << 16)) | (std::uint32_t(b[3]) << 24)
                      : (std::uint32_t(b[0]) << 24) | std::uint32_t((b[1] << 16) | (b[2] << 8) | b[3]);
    };
    const auto past = [&](qint64 end) {
        if (end > size) head.pointsPastEnd = true;
    };
    // Bytes per value, indexed by TIFF field type: 2 for a short (type 3), 8 for a rational (type
    // 5). Types beyond the table are given no size below, so they cannot mark the file as cut
    // short.
    static constexpr int typeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::vector<std::uint32_t> pending{u32(header.constData() + 4)};
    QSet<std::uint32_t> seen;
    // Cameras write a handful of directories; a loop or a flood of them is not a camera's file.
    while (!pending.empty() && seen.size() < 32) {
        // The last offset pushed is visited first. The next directory is pushed after the
        // subdirectories, so the main chain is followed before them, and its make and model take
        // precedence.
        const std::uint32_t at = pending.back();
        pending.pop_back();
        if (at == 0 || seen.contains(at)) continue;
        seen.insert(at);
        const QByteArray countBytes = read(at, 2);
        // An empty read alone does not prove the file is cut short; past() sets the flag only if
        // the range really ends beyond the file.
        if (countBytes.isEmpty()) {
            past(qint64(at) + 2);
            continue;
        }
        const std::uint32_t count = std::min<std::uint32_t>(u16(countBytes.constData()), 1000);
        // An entry takes 12 bytes, and the 4 bytes after the last one hold the next directory's
        // offset. Two entries need 28 bytes, with that offset at byte 24.
        const QByteArray entries = read(qint64(at) + 2, qint64(count) * 12 + 4);
        if (entries.isEmpty()) {
            past(qint64(at) + 2 + qint64(count) * 12 + 4);
            continue;
        }
        std::vector<std::uint32_t> stripOffsets, stripCounts;
        // Reads an entry's integers, either from its own 4-byte value field or from the offset
        // stored there: two shorts fit inside, two longs do not. Other types, a zero or huge count
        // and failed reads give an empty list.
        const auto values = [&](const char* e, std::uint32_t n) {
            const std::uint32_t type = u16(e + 2);
            std::vector<std::uint32_t> out;
            if ((type != 3 && type != 4 && type != 13) || n == 0 || n > 100000) return out;
            const int width = type == 3 ? 2 : 4;
            const QByteArray data = qint64(n) * width <= 4 ? QByteArray(e + 8, 4) : read(u32(e + 8), qint64(n) * width);
            if (data.isEmpty()) return out;
            for (std::uint32_t k = 0; k < n; ++k)
                out.push_back(width == 2 ? u16(data.constData() + 2 * k) : u32(data.constData() + 4 * k));
            return out;
        };
        for (std::uint32_t k = 0; k < count; ++k) {
            const char* e = entries.constData() + 12 * k;
            const std::uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
            const qint64 bytes = type < std::size(typeSizes) ? qint64(typeSizes[type]) * n : 0;
            // Values of more than 4 bytes lie elsewhere in the file. A 20-byte text at offset 1000
            // ends at 1020, so a file of 1010 bytes is marked.
            if (bytes > 4) past(qint64(u32(e + 8)) + bytes);
            const auto text = [&] {
                const QByteArray data = bytes <= 4 ? QByteArray(e + 8, int(bytes)) : read(u32(e + 8), bytes);
                // The text may or may not end in a zero byte, so the length is bounded by the data
                // as well.
                return QString::fromLatin1(data.constData(), int(qstrnlen(data.constData(), uint(data.size())))).trimmed();
            };
            // The first make and model found are kept. The other tags lead to Exif and
            // subdirectories, or give offsets and byte counts of strips, tiles and an embedded
            // JPEG.
            if (tag == 0x010F && type == 2 && head.make.isEmpty()) head.make = text();
            else if (tag == 0x0110 && type == 2 && head.model.isEmpty()) head.model = text();
            else if (tag == 0x8769 || tag == 0x014A)
                for (std::uint32_t offset : values(e, std::min<std::uint32_t>(n, 16))) pending.push_back(offset);
            else if (tag == 0x0111 || tag == 0x0144) stripOffsets = values(e, n);
            else if (tag == 0x0117 || tag == 0x0145) stripCounts = values(e, n);
            else if (tag == 0x0201) stripOffsets = values(e, 1);
            else if (tag == 0x0202) stripCounts = values(e, 1);
        }
        // Offsets and counts are checked in pairs, so lists of different length, for instance when
        // one could not be read, are passed over.
        if (stripOffsets.size() == stripCounts.size())
            for (std::size_t k = 0; k < stripOffsets.size(); ++k) past(qint64(stripOffsets[k]) + stripCounts[k]);
        const std::uint32_t next = u32(entries.constData() + 12 * count);
        if (next != 0) {
            past(qint64(next) + 2);
            pending.push_back(next);
        }
    }
    return head;
}

} // namespace

// The options turn off LibRaw's own error callbacks in favour of the two set here. unpack() and
// dataLooksReadable() cast *raw_ to Reader, so raw_ must keep holding one.
RawFile::RawFile()
    : raw_(std::make_unique<Reader>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK)) {
    // LibRaw keeps this pointer, so the object must stay at the same address for as long as raw_
    // may call back.
    raw_->set_dataerror_handler(&RawFile::onDataError, this);
    raw_->set_memerror_handler(&RawFile::onMemoryError, this);
}

RawFile::~RawFile() = default;

void RawFile::onDataError(void* self, const char*, int) {
    static_cast<RawFile*>(self)->dataError_ = true;
}

void RawFile::onMemoryError(void* self, const char*, const char*) {
    // Running out of memory sets the same flag as bad data, so unpack() fails in both cases
    // without telling them apart.
    static_cast<RawFile*>(self)->dataError_ = true;
}

bool RawFile::hasRawExtension(const QString& path) {
    // Camera RAW formats LibRaw reads, by their usual extensions.
    static const QSet<QString> extensions = {
        "3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "dcr", "dcs", "dng", "drf", "eip", "erf",
        "fff", "gpr", "iiq", "k25", "kdc", "mdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "ptx",
        "pxn", "r3d", "raf", "raw", "rw2", "rwl", "rwz", "sr2", "srf", "srw", "x3f"};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

bool RawFile::open(const QString& path) {
    raw_->recycle();
    // Cleared before the first check, so a failed open() leaves nothing of the previous file
    // usable.
    open_ = identified_ = unpacked_ = dataError_ = false;
    path_ = path;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 64) return false;
    if (!RawProbe::allows(path, RawProbe::Stage::open)) return false;
    if (raw_->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return false;
    // Set before the size checks: a file LibRaw recognised but whose sizes are refused ends with
    // identified_ true and open_ false.
    identified_ = true;
    const auto& sizes = raw_->imgdata.sizes;
    // Computed in double because the product of two 16-bit sizes can overflow an int. The file
    // size check further down allows 16 pixels a byte, so 24,000,000 pixels need at least
    // 1,500,000 bytes.
    const double rawPixels = double(sizes.raw_width) * sizes.raw_height;
    if (sizes.width < 2 || sizes.height < 2 || rawPixels > double(Image::maxPixels) ||
        double(sizes.width) * sizes.height > double(Image::maxPixels))
        return false;
    // Even lossless-compressed sensor data needs well over half a bit a pixel; a header that claims
    // more is lying, and believing it would allocate gigabytes.
    if (double(info.size()) * 16 < rawPixels) return false;
    open_ = true;
    return true;
}

bool RawFile::unpack() {
    if (!open_) return false;
    // Repeated calls after a success cost nothing; after a failure the flag is still false and the
    // next call tries again.
    if (unpacked_) return true;
    dataError_ = false;
    // LibRaw pads sensor data that runs past the end of the file without a word: stripes, not a photo.
    const std::int64_t end = static_cast<const Reader&>(*raw_).sensorDataEnd();
    // An end of 0 means unknown and passes.
    if (end > QFileInfo(path_).size()) return false;
    if (!RawProbe::allows(path_, RawProbe::Stage::unpack)) return false;
    // Both are checked because LibRaw can report damaged data to the handler and still return
    // success.
    if (raw_->unpack() != LIBRAW_SUCCESS || dataError_) return false;
    // A file whose data region is missing can still "unpack" into zeros.
    const auto& rawdata = raw_->imgdata.rawdata;
    const auto& sizes = raw_->imgdata.sizes;
    const std::size_t count = std::size_t(sizes.raw_width) * sizes.raw_height;
    unsigned peak = 0;
    bool any = false;
    // About 200,000 samples are enough to find a peak. The step is made odd so that on rows of
    // even width it does not stay on columns of one parity, and so on some of the filter colours:
    // 24,000,000 / 200,000 = 120 becomes 121.
    const std::size_t step = std::max<std::size_t>(1, count / 200000) | 1;
    if (rawdata.raw_image) {
        any = true;
        for (std::size_t i = 0; i < count; i += step) peak = std::max<unsigned>(peak, rawdata.raw_image[i]);
    } else if (rawdata.color3_image || rawdata.color4_image) {
        any = true;
        const int channels = rawdata.color3_image ? 3 : 4;
        // The pixels are read as one flat run of values, channel c of pixel i at i * channels + c.
        const unsigned short* p = rawdata.color3_image ? &rawdata.color3_image[0][0] : &rawdata.color4_image[0][0];
        for (std::size_t i = 0; i < count; i += step)
            for (int c = 0; c < channels; ++c) peak = std::max<unsigned>(peak, p[i * channels + c]);
    } else if (rawdata.float_image || rawdata.float3_image || rawdata.float4_image) {
        // Float data is not sampled; the peak of 2 just carries it past the zero test below.
        any = true;
        peak = 2; // floating-point data: trust the reader
    }
    if (!any) return false;
    const unsigned black = raw_->imgdata.color.black;
    // Single-channel data must rise more than one step above black: with black at 512, a peak of
    // 513 is refused and 514 passes. The other layouts need only a sample above zero.
    if (peak <= black + 1 && rawdata.raw_image) return false;
    if (peak == 0) return false;
    unpacked_ = true;
    return true;
}

bool RawFile::dataLooksReadable(const QString& path) {
    RawFile file;
    if (!file.open(path)) return false;
    // The same test of the data's end as in unpack(), without decoding anything; an unknown end
    // counts as readable.
    return static_cast<const Reader&>(*file.raw_).sensorDataEnd() <= QFileInfo(path).size();
}

bool RawFile::isKnownCamera(const QString& make, const QString& model) {
    if (make.trimmed().isEmpty() || model.trimmed().isEmpty()) return false;
    return knownCameras().contains(cameraKey(make, model));
}

bool RawFile::looksDamaged(const QString& path) {
    const TiffHead head = readTiffHead(path);
    if (head.make.isEmpty() || head.model.isEmpty()) return false;
    // An intact file from a listed camera gives true as well, so the answer says something only
    // about a file that has already failed to open or unpack. For an unlisted camera, an offset
    // past the file's end is needed.
    return isKnownCamera(head.make, head.model) || head.pointsPastEnd;
}

bool RawFile::unpackThumbnail() {
    if (!open_ || !RawProbe::allows(path_, RawProbe::Stage::thumbnail)) return false;
    // Needs open() but not unpack(). The buffer is tested too, so that true means there is a
    // thumbnail to read.
    return raw_->unpack_thumb() == LIBRAW_SUCCESS && raw_->imgdata.thumbnail.thumb;
}

int RawFile::width() const {
    // The size as LibRaw gives it for the stored image; width and height are not swapped here when
    // orientation() reports a quarter turn.
    return raw_->imgdata.sizes.width;
}

int RawFile::height() const {
    return raw_->imgdata.sizes.height;
}

int RawFile::orientation() const {
    return exifOrientationOfFlip(raw_->imgdata.sizes.flip);
}

} // namespace lumivale
