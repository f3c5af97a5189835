#include "imageio/RawFile.h"

#include "imageio/RawProbe.h"
#include "imaging/Image.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <libraw/libraw.h>

#include <algorithm>

namespace lumivale {

namespace {

// LibRaw's flip (dcraw's convention) to the EXIF orientation number.
int exifOrientationOfFlip(int flip) {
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
        const unsigned count = std::min<unsigned>(libraw_internal_data.identify_data.tiff_nifds, LIBRAW_IFD_MAXCOUNT);
        for (unsigned i = 0; i < count; ++i) {
            const tiff_ifd_t& t = tiff_ifd[i];
            const bool strips = t.strip_offsets && t.strip_byte_counts && t.strip_offsets_count > 0 &&
                                t.strip_byte_counts_count == t.strip_offsets_count;
            if (t.offset != start && !(strips && t.strip_offsets[0] == start)) continue;
            if (t.t_tile_width > 0 && t.t_tile_length > 0) continue; // tile offsets are read while unpacking
            if (strips)
                for (int k = 0; k < t.strip_offsets_count; ++k)
                    end = std::max(end, std::int64_t(unsigned(t.strip_offsets[k])) +
                                            std::int64_t(unsigned(t.strip_byte_counts[k])));
            else if (t.bytes > 0)
                end = std::max(end, std::int64_t(unsigned(t.offset)) + std::int64_t(unsigned(t.bytes)));
            if (t.comp == 1 && t.bps > 0 && t.t_width > 0 && t.t_height > 0) {
                const std::int64_t rowBytes = (std::int64_t(t.t_width) * t.bps * std::max(1, t.samples) + 7) / 8;
                end = std::max(end, start + rowBytes * t.t_height);
            }
        }
        return end;
    }
};

} // namespace

RawFile::RawFile()
    : raw_(std::make_unique<Reader>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK)) {
    raw_->set_dataerror_handler(&RawFile::onDataError, this);
    raw_->set_memerror_handler(&RawFile::onMemoryError, this);
}

RawFile::~RawFile() = default;

void RawFile::onDataError(void* self, const char*, int) {
    static_cast<RawFile*>(self)->dataError_ = true;
}

void RawFile::onMemoryError(void* self, const char*, const char*) {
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
    open_ = identified_ = unpacked_ = dataError_ = false;
    path_ = path;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 64) return false;
    if (!RawProbe::allows(path, RawProbe::Stage::open)) return false;
    if (raw_->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return false;
    identified_ = true;
    const auto& sizes = raw_->imgdata.sizes;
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
    if (unpacked_) return true;
    dataError_ = false;
    // LibRaw pads sensor data that runs past the end of the file without a word: stripes, not a photo.
    const std::int64_t end = static_cast<const Reader&>(*raw_).sensorDataEnd();
    if (end > QFileInfo(path_).size()) return false;
    if (!RawProbe::allows(path_, RawProbe::Stage::unpack)) return false;
    if (raw_->unpack() != LIBRAW_SUCCESS || dataError_) return false;
    // A file whose data region is missing can still "unpack" into zeros.
    const auto& rawdata = raw_->imgdata.rawdata;
    const auto& sizes = raw_->imgdata.sizes;
    const std::size_t count = std::size_t(sizes.raw_width) * sizes.raw_height;
    unsigned peak = 0;
    bool any = false;
    const std::size_t step = std::max<std::size_t>(1, count / 200000) | 1;
    if (rawdata.raw_image) {
        any = true;
        for (std::size_t i = 0; i < count; i += step) peak = std::max<unsigned>(peak, rawdata.raw_image[i]);
    } else if (rawdata.color3_image || rawdata.color4_image) {
        any = true;
        const int channels = rawdata.color3_image ? 3 : 4;
        const unsigned short* p = rawdata.color3_image ? &rawdata.color3_image[0][0] : &rawdata.color4_image[0][0];
        for (std::size_t i = 0; i < count; i += step)
            for (int c = 0; c < channels; ++c) peak = std::max<unsigned>(peak, p[i * channels + c]);
    } else if (rawdata.float_image || rawdata.float3_image || rawdata.float4_image) {
        any = true;
        peak = 2; // floating-point data: trust the reader
    }
    if (!any) return false;
    const unsigned black = raw_->imgdata.color.black;
    if (peak <= black + 1 && rawdata.raw_image) return false;
    if (peak == 0) return false;
    unpacked_ = true;
    return true;
}

bool RawFile::dataLooksReadable(const QString& path) {
    RawFile file;
    if (!file.open(path)) return false;
    return static_cast<const Reader&>(*file.raw_).sensorDataEnd() <= QFileInfo(path).size();
}

bool RawFile::unpackThumbnail() {
    if (!open_ || !RawProbe::allows(path_, RawProbe::Stage::thumbnail)) return false;
    return raw_->unpack_thumb() == LIBRAW_SUCCESS && raw_->imgdata.thumbnail.thumb;
}

int RawFile::width() const {
    return raw_->imgdata.sizes.width;
}

int RawFile::height() const {
    return raw_->imgdata.sizes.height;
}

int RawFile::orientation() const {
    return exifOrientationOfFlip(raw_->imgdata.sizes.flip);
}

} // namespace lumivale
