#pragma once

#include "imageio/ColorProfile.h"
#include "imaging/Image.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace lumivale::HeifCodec {

// Loads libheif's decoder and encoder plugins, once per process; every function here calls it, and so
// must any other user of libheif before its first call. Safe from any thread.
void prepare();

struct Info {
    int width = 0;  // upright: the container's rotation and mirroring applied
    int height = 0;
    int bitDepth = 8;
    bool alpha = false;
};

// The primary image's size. None when libheif cannot read the file or the size is absurd.
std::optional<Info> readInfo(const QString& path);

// Decodes the primary image with its rotation, mirroring and crop applied, 8 to 16 bits, into the
// working space through its ICC profile or nclx colour description (sRGB without either). With reduceTo
// above 0 the picture is reduced while it is converted, by the largest whole factor that keeps its
// longer side at least reduceTo (so the caller's own resampling to the exact size stays cheap).
std::optional<Image> decode(const QString& path, int reduceTo = 0);

// The primary image decoded like decode() at full size but kept in the codec's planes: `read` converts
// rows [firstRow, firstRow + rowCount) into working-space RGBA, rowCount * width * 4 floats written row
// after row, so that a writer can stream the picture a band at a time instead of holding all of it in
// floats. `read` works in parallel over rows and may be called from any thread. None as for decode.
struct Rows {
    int width = 0;
    int height = 0;
    std::function<void(int firstRow, int rowCount, float* rgba)> read;
};
std::optional<Rows> decodeRows(const QString& path);

// The file's own thumbnail of the primary image, decoded like decode: the smallest one whose longer
// side is at least minLongSide and whose shape is the picture's. None when the file has no such
// thumbnail.
std::optional<Image> decodeThumbnail(const QString& path, int minLongSide);

// A thumbnail stored as bands of rows (see WriteOptions::thumbnailBands), of exactly width x height,
// its bands decoded side by side: an HEVC picture decodes on one core. None when the file holds no such
// bands. `eachBand`, when given, is called on each band's thread once the band's rows [top, top + rows)
// of `out` (the result) are written, for work on them while the other bands decode; it may change those
// rows only.
std::optional<Image> decodeThumbnailBands(const QString& path, int width, int height,
                                          const std::function<void(Image& out, int top, int rows)>& eachBand = {});

// The picture of a file written with WriteOptions::bands (and columns): the size of its top-level images
// laid in rows as wide as the primary image, left to right and top to bottom, in the order written; a
// file of one image gives that image's size, as readInfo does.
std::optional<Info> readStackedInfo(const QString& path);

// That picture decoded like decode() at full size, its tiles decoded side by side, each thread reading
// the file once for its share: an HEVC picture decodes on few cores. A file of one image decodes as
// decode() does. None when a tile cannot be read or the file changed meanwhile.
std::optional<Image> decodeStacked(const QString& path);
// `part` of that picture (the result's extent is part), only the tiles that hold it decoded. None as
// above, or when part is empty or not all in the picture.
std::optional<Image> decodeStacked(const QString& path, const Extent& part);

// The primary image's EXIF block (TIFF header first), empty when there is none.
QByteArray exifBlock(const QString& path);

struct WriteOptions {
    int bitDepth = 8;         // 8 or 10
    int quality = 90;         // lossy quality 0..100
    bool displayP3 = false;   // Display P3 primaries (sRGB curve) instead of sRGB
    QByteArray icc;           // when set, pixels are encoded in this profile's space and it is embedded
    QByteArray exif;          // an EXIF block (TIFF header first) to attach
    int orientation = 1;      // written as rotation and mirroring of the container
    int thumbnailLongSide = 0; // above 0: a thumbnail item of that size is added, as cameras and phones do
    bool quick = false;        // a faster encoder setting (larger file at the same quality), for caches
    // When set (a working-space image of the picture, reduced): the thumbnail item, stored as given in
    // place of one scaled by the encoder.
    std::optional<Image> thumbnail;
    // Above 1: that thumbnail goes in as this many bands of rows, each a thumbnail item of its own, top to
    // bottom, so that a reader can decode them side by side.
    int thumbnailBands = 1;
    // Above 1 (and orientation 1): the picture goes in as this many images of bands of rows, top to
    // bottom, the first the primary image and the owner of the thumbnail, for decodeStacked. The
    // encoder makes no thumbnail of its own (thumbnailLongSide) for a picture in bands.
    int bands = 1;
    // Above 1, with bands: every band but the first goes in as this many images side by side, left to
    // right, so that a reader of a part decodes the columns it needs only. The first band stays whole:
    // it is the primary image, whose width is the picture's.
    int columns = 1;
};

// Writes a working-space image (alpha dropped) as an HEVC-coded HEIF file. The pixels are stored as
// given; `orientation` becomes the container's rotation and mirroring, which readers apply. False on
// failure. Pixels handed over with std::move are freed before the encoder runs, which needs much memory
// of its own on large frames.
bool write(const QString& path, Image image, const WriteOptions& options);

struct ExportOptions {
    int quality = 90;                                                  // lossy quality 0..100
    ColorProfile::OutputSpace space = ColorProfile::OutputSpace::srgb; // described by the nclx colour box
    QByteArray exif;   // an EXIF block (TIFF header first) to attach
    QByteArray xmp;    // an XMP packet to attach
    QByteArray preset; // the x265 speed preset ("fast", "medium" ...); empty keeps libheif's
};

// The HEIF file (HEVC, 8 bits, 4:2:0) of a working-space image (alpha dropped, orientation 1), its rows
// converted to the output space a band at a time. Empty with the encoder's reason on failure.
QByteArray encode(const Image& image, const ExportOptions& options, QString* error = nullptr);

} // namespace lumivale::HeifCodec
