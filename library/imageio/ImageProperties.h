#pragma once

#include <QString>
#include <QVariantMap>

namespace lumivale {

// The image properties of the first image of a file, keyed as ImageIO reports them: "PixelWidth",
// "PixelHeight" (stored size, before orientation), "Orientation" (EXIF 1..8, when the file has one),
// "Depth", "ColorModel", "ProfileName", "DPIWidth", "DPIHeight", "HasAlpha", and the dictionaries
// "{TIFF}" (Make, Model, Orientation, DateTime, Software ...), "{Exif}" (DateTimeOriginal, LensModel,
// ExposureTime, FNumber, ISOSpeedRatings ...), "{GPS}" (Latitude and Longitude in unsigned decimal
// degrees with LatitudeRef "N"/"S" and LongitudeRef "E"/"W", Altitude ...), "{ExifAux}" and "{IPTC}" (the IPTC
// records of JPEG and TIFF files: "Caption/Abstract", "Keywords", "City" ...). Texts are
// QString, numbers int or double, multi-valued tags QVariantList.
//
// HEIF images carry their own rotation and mirroring, which the decoder applies: their pixel size is the
// upright size and they report no orientation. Camera RAW files take pixel size and orientation from
// the RAW decoder, and all their metadata from it when Exiv2 cannot read them.
//
// The one reader of file metadata. Never throws; a file that is missing, unreadable or not an image
// gives an empty map, and what cannot be read is simply left out. Safe from any thread.
QVariantMap readImageProperties(const QString& path);

} // namespace lumivale
