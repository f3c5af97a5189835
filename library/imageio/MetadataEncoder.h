#pragma once

#include "imageio/Exiv2Support.h"

#include <QByteArray>
#include <QVariantMap>

namespace lumivale::MetadataEncoder {

// The one mapping from image properties (as readImageProperties gives them) to file metadata: "{TIFF}"
// becomes IFD0, "{Exif}" the EXIF directory, "{GPS}" the GPS directory, "{ExifAux}" the EXIF lens and
// serial-number tags, a top-level "Orientation" the orientation tag, and "{IPTC}" the IPTC records.
// Nothing else is written: no maker notes, no thumbnail directory, no XMP of the original. Values that
// do not fit their tag are left out.
Exiv2::ExifData exifData(const QVariantMap& properties);
Exiv2::IptcData iptcData(const QVariantMap& properties);

// The EXIF block (TIFF header first) of exifData; empty when there is nothing to write.
QByteArray exifBlock(const QVariantMap& properties);
// The IPTC records wrapped as a Photoshop image resource block, as JPEG's APP13 segment carries them
// after "Photoshop 3.0\0"; empty when there are none.
QByteArray photoshopIptc(const QVariantMap& properties);
// The bare IPTC records (TIFF's IPTC tag); empty when there are none.
QByteArray iptcRecords(const QVariantMap& properties);
// An XMP packet carrying the IPTC records (for containers whose IPTC Exiv2 cannot write); empty when
// there are none. Any thread.
QByteArray iptcAsXmp(const QVariantMap& properties);

} // namespace lumivale::MetadataEncoder
