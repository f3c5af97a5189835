#pragma once

#include "imageio/ColorProfile.h"
#include "imaging/Image.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <optional>

namespace lumivale::PngCodec {

struct Info {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    bool grey = false;
    bool alpha = false;
    int orientation = 1; // from an eXIf chunk before the image data
    QByteArray icc;      // iCCP, or a profile made from gAMA when there is no sRGB chunk
};

// Reads the chunks before the image data. None when the data is not a PNG, its size is not positive,
// above Image::maxPixels, or more than its compressed image data (the IDAT chunks) could ever inflate to.
std::optional<Info> readInfo(const QByteArray& data);

// Decodes 1- to 16-bit grey, palette, RGB and alpha PNGs (interlaced or not) into the working space,
// orientation not applied. A file cut short fails as a whole. With `shrink` above 1 the picture is
// averaged down by that factor (imaging::BoxShrinker) while it is read, a band of rows at a time. Errors,
// allocation failures among them, never leave the function: they give none.
std::optional<Image> decode(const QByteArray& data, int shrink = 1);

// PNG bytes of interleaved samples as they are to be stored: `channels` 1 to 4, `bitDepth` 8 or 16
// (16-bit samples as native std::uint16_t). A non-empty ICC profile goes into iCCP (otherwise an sRGB
// chunk is written) and a non-empty EXIF block (TIFF header first) into eXIf. Empty on failure.
QByteArray encode(const void* samples, int width, int height, int channels, int bitDepth,
                  const QByteArray& icc = {}, const QByteArray& exif = {});

struct WriteOptions {
    int bitDepth = 8;                                                  // 8 or 16
    ColorProfile::OutputSpace space = ColorProfile::OutputSpace::srgb; // its profile goes into iCCP
    QByteArray exif;                                                   // eXIf, TIFF header first
    double dotsPerInch = 0;                                            // pHYs, when above 0
};

// Streams a working-space RGBA image (alpha dropped) as an RGB PNG into `file`, rows converted to the
// output space a band at a time. False with the reason when the picture cannot be written.
bool write(std::FILE* file, const Image& image, const WriteOptions& options, QString* error = nullptr);

} // namespace lumivale::PngCodec
