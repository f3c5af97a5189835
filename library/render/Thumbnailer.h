#pragma once

#include "imaging/Image.h"

#include <QString>
#include <optional>

namespace lumivale::Thumbnailer {

// The photo file decoded straight at a reduced size, upright (its orientation applied), in the working
// space: the longer side is min(maximum, the picture's longer side); smaller pictures are never
// enlarged. With `always` off a preview embedded in the file may serve, but only one at least that
// large (a JPEG's EXIF thumbnail; for a RAW its largest preview), and when nothing else decodes any
// embedded preview does (for a RAW the largest, as its photo source shows); with `always` on the picture itself is always decoded (a RAW through the RAW decoder at its
// defaults). JPEGs use DCT-scaled decoding. None when the file cannot be read or decoded, or maximum is
// not positive. Stateless; safe on any thread.
std::optional<Image> downsampledImage(const QString& path, int maximum, bool always);

// Writes the image as an sRGB JPEG at quality 0..1, replacing any file there. The file appears whole or
// not at all. False when it cannot be encoded or written. Safe on any thread.
bool writeJPEG(const Image& bitmap, const QString& path, double quality);

// The photo file at full size written to `target` as a JPEG holding the pixels writeJPEG(downsampledImage(
// path, its size, true)) would write. An HEIF file is streamed from its decoded planes, strips of rows
// converted and compressed in parallel, never held whole in floats. False when it cannot be decoded,
// encoded or written. Safe on any thread.
bool writeFullSizeJPEG(const QString& path, const QString& target, double quality);

} // namespace lumivale::Thumbnailer
