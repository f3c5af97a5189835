/*
 * Sorts a path by its extension, asking the RAW test first, so an extension known to both counts
 * as raw.
 */
#include "render/FileKind.h"

#include "imageio/RawFile.h"

#include <QFileInfo>
#include <QSet>

namespace lumivale {

std::optional<FileKind> fileKindOf(const QString& path) {
    static const QSet<QString> bitmapExtensions = {"jpg", "jpeg", "jpe", "heic", "heif", "hif",
                                                   "tif", "tiff", "png"};
    // Only the text after the last dot counts: "a.b.JPG" gives "jpg".
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty()) return std::nullopt;
    if (RawFile::hasRawExtension(path)) return FileKind::raw;
    if (bitmapExtensions.contains(extension)) return FileKind::bitmap;
    return std::nullopt;
}

} // namespace lumivale
