#pragma once

#include "imageio/ColorProfile.h"
#include "imaging/Image.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace lumivale::TiffCodec {

struct Info {
    int width = 0;
    int height = 0;
    int orientation = 1;
    int bitsPerSample = 8;
    int samplesPerPixel = 1;
    bool floating = false;
    QByteArray icc;
};

// Reads the first directory. None when the file is not a TIFF libtiff can open, is a camera RAW in TIFF
// clothing (DNG, CFA or linear-raw data), or claims a size that is absurd: above Image::maxPixels, or
// more than its strips or tiles (their byte counts) could decompress to with its compression.
std::optional<Info> readInfo(const QString& path);

// Decodes 8- and 16-bit integer and 16- and 32-bit float grey or RGB images, with or without alpha,
// striped or tiled, into the working space (orientation not applied); other layouts (palette, CMYK,
// 1-bit, YCbCr ...) go through libtiff's 8-bit RGBA reader. Rows that cannot be read stay black; a file
// from which nothing can be read gives none. libtiff's messages go nowhere. With `shrink` above 1 the
// picture may come averaged down by that factor (imaging::BoxShrinker), read a band of rows at a time
// (striped files of the layouts above); other layouts come whole. Allocation failures give none.
std::optional<Image> decode(const QString& path, int shrink = 1);

// The same for a TIFF held in memory (an embedded preview); the orientation tag is returned in
// *orientation when asked for.
std::optional<Image> decode(const QByteArray& data, int* orientation = nullptr);

// Writes interleaved samples (channels 1 to 4; 8- or 16-bit integer or 32-bit float) as a striped,
// deflate-compressed TIFF with the given orientation and optional ICC profile.
bool write(const QString& path, const void* samples, int width, int height, int channels,
           ColorProfile::SampleType type, const QByteArray& icc = {}, int orientation = 1);

struct WriteOptions {
    ColorProfile::OutputSpace space = ColorProfile::OutputSpace::srgb; // its profile is embedded
    // Metadata as image properties: "{TIFF}" into the image directory, "{Exif}" and "{GPS}" into their own
    // directories, "{IPTC}" into the IPTC tag (see MetadataEncoder).
    QVariantMap properties;
    double dotsPerInch = 0; // the resolution tags, when above 0
    bool alpha = false;     // RGBA with associated alpha instead of RGB
};

// Streams a working-space RGBA image (alpha dropped unless asked for) as a 16-bit RGB(A) TIFF (deflate with prediction) into
// the open file `descriptor` (read and write; it stays open), rows converted to the output space a band
// at a time. False with the reason when the picture cannot be written.
bool write(int descriptor, const Image& image, const WriteOptions& options, QString* error = nullptr);

} // namespace lumivale::TiffCodec
