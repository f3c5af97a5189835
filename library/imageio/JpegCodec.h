#pragma once

#include "imageio/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/LargeBuffer.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace lumivale::JpegCodec {

// What a JPEG's header says: stored size, colour components, EXIF orientation, embedded ICC profile
// and whether an Adobe marker is present (which means inverted CMYK).
struct Info {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 8;
    int orientation = 1;
    QByteArray icc;
    bool adobe = false;
};

// Reads the markers up to the first scan. None when the data is not a JPEG, its size is not positive,
// above Image::maxPixels, or far larger than the file could hold.
std::optional<Info> readInfo(const QByteArray& data);
// The same from the file at `path`, reading only what the header needs: the segments up to the first
// scan in 64 KiB steps, stepping over those that tell nothing here (64 MiB of header at most). None also
// when the file cannot be read or is not a regular file. Safe from any thread; the read buffer is kept
// per thread.
std::optional<Info> readFileInfo(const QString& path);

// The stored picture's samples as the file codes them (orientation not applied): 8-bit RGB, grey (one
// component) or CMYK (four), interleaved, at the size decode() picks for minLongSide.
struct Samples {
    int width = 0;
    int height = 0;
    int components = 0;
    bool cmyk = false;
    imaging::LargeBuffer<unsigned char> bytes; // width * height * components, from BufferPool
};
std::optional<Samples> decodeSamples(const QByteArray& data, int minLongSide = 0);

// Decodes the stored picture (orientation not applied) into the working space. With minLongSide above 0
// the decoder's DCT scaling picks the smallest size whose longer side still reaches minLongSide (at
// most 1/8 reduction), which is many times faster than a full decode. A truncated file decodes as far as
// it goes. None when nothing can be decoded.
std::optional<Image> decode(const QByteArray& data, const Info& info, int minLongSide = 0);

// A baseline JPEG of a working-space image (RGBA, or one channel as grey) in sRGB, at quality 0..1.
// Empty on failure.
QByteArray encode(const Image& image, double quality);

// A baseline sRGB JPEG like encode() for a four-channel picture of width x height whose working-space
// RGBA rows are made on request by `read` (rows [firstRow, firstRow + rowCount), row after row, as
// HeifCodec::Rows::read makes them) instead of held whole. Strips of rows are read, converted and
// compressed in parallel and joined by restart markers: the same pixels as encode(), a few bytes more.
// `read` is called from several threads at once. Empty on failure.
QByteArray encode(int width, int height, const std::function<void(int firstRow, int rowCount, float* rgba)>& read,
                  double quality);

struct WriteOptions {
    double quality = 0.9;                                         // 0..1
    ColorProfile::OutputSpace space = ColorProfile::OutputSpace::srgb; // its profile is embedded
    QByteArray exif;          // an EXIF block (TIFF header first), when it fits a segment
    QByteArray photoshopIptc; // Photoshop image resources holding the IPTC records
    double dotsPerInch = 0;   // the JFIF density, when above 0
};

// Streams a working-space RGBA image (alpha dropped) as a baseline JPEG into `file`: rows are converted
// to the output space and compressed a band at a time. JFIF header, then EXIF, ICC profile and IPTC.
// False with the reason when the picture cannot be written.
bool write(std::FILE* file, const Image& image, const WriteOptions& options, QString* error = nullptr);

} // namespace lumivale::JpegCodec
