#pragma once

#include "imaging/Image.h"

#include <QString>
#include <QVariantMap>

namespace lumivale::Merge {

// Beside the source: its name without the extension, "-", the suffix and ".tif"; while that is taken,
// "-2", "-3" ... before the extension. The source is never touched.
QString outputURL(const QString& sourcePath, const QString& suffix);

// The name after `path` in outputURL's numbering: "P1-HDR.tif" gives "P1-HDR-2.tif", "P1-HDR-2.tif"
// gives "P1-HDR-3.tif".
QString nextOutputURL(const QString& path);

// Writes the image as a 16-bit RGBA TIFF in Display P3 with the source's metadata as an export under the
// `all` policy keeps it (orientation 1). The file is written under a temporary name and then claimed
// without replacing anything: when `path` was taken meanwhile, the next numbered name is claimed instead.
// Returns the path written. A failure throws MergeWriteError with the system's reason and leaves nothing
// behind.
QString writeTIFF(const Image& image, const QVariantMap& properties, const QString& path);

} // namespace lumivale::Merge
