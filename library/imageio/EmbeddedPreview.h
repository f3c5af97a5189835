#pragma once

#include "imaging/Image.h"

#include <QString>
#include <optional>

namespace lumivale::EmbeddedPreview {

// The JPEG preview a camera or editor stored inside a file (RAW previews, EXIF thumbnails), decoded,
// upright, and shrunk to at most `longSide` pixels on its longer side. It takes the smallest preview
// whose longer side reaches `longSide`; when none does, the largest one if `acceptSmaller`, else none.
// `orientation` is the EXIF orientation of the file's main picture, which its previews share; 0 reads
// it from the file. Never throws.
std::optional<Image> decode(const QString& path, int longSide, bool acceptSmaller, int orientation = 0);

// The largest preview the file carries, JPEG or TIFF, in any directory or maker note Exiv2 lists or, for
// a camera RAW, the thumbnail LibRaw finds, decoded, upright and shrunk to at most `maxLongSide`. A
// preview that does not decode gives way to the next smaller one. None when there is none. Never throws.
std::optional<Image> largest(const QString& path, int maxLongSide, int orientation = 0);

} // namespace lumivale::EmbeddedPreview
