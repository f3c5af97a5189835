#pragma once

#include "imageio/ImageFormat.h"
#include "imaging/Image.h"

#include <QString>
#include <optional>

namespace lumivale::BitmapDecoder {

// What a bitmap file's header says. `width` and `height` are the stored size; `orientation` is the EXIF
// orientation still to apply (HEIF: always 1, its own transformations are in the size).
struct Info {
    ImageFormat format = ImageFormat::other;
    int width = 0;
    int height = 0;
    int orientation = 1;

    int uprightWidth() const;
    int uprightHeight() const;
};

// Reads the header of a JPEG, PNG, TIFF or HEIF file, told by its content. None for anything else,
// broken headers and absurd sizes.
std::optional<Info> probe(const QString& path);

// Decodes the file into the working space with its orientation applied. With maxLongSide above 0 the
// result's longer side is exactly min(maxLongSide, the picture's longer side) (smaller pictures are not
// enlarged); JPEGs then use the decoder's DCT scaling, and PNGs and TIFFs much larger than asked for are
// averaged down a band of rows at a time while they are read. None when the file cannot be decoded;
// nothing (allocation failures included) is ever thrown.
std::optional<Image> decode(const QString& path, int maxLongSide = 0);

// Decodes JPEG bytes held in memory (an embedded preview), applying `orientation`, fitted like decode.
std::optional<Image> decodeJpeg(const QByteArray& data, int orientation, int maxLongSide = 0);

// Shrinks an image so that its longer side is at most maxLongSide (Lanczos); smaller ones are returned
// as they are.
Image fitWithin(const Image& image, int maxLongSide);

} // namespace lumivale::BitmapDecoder
