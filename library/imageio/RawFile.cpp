#include "imageio/RawFile.h"

#include "imaging/Image.h"

#include <QFile>
#include <QFileInfo>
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

} // namespace

RawFile::RawFile()
    : raw_(std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK)) {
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

bool RawFile::open(const QString& path) {
    raw_->recycle();
    open_ = unpacked_ = dataError_ = false;
    path_ = path;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 64) return false;
    if (raw_->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return false;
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
