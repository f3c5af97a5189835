#include "render/FileKind.h"

#include <QFileInfo>
#include <QSet>

namespace lumivale {

std::optional<FileKind> fileKindOf(const QString& path) {
    // Camera RAW formats LibRaw reads, by their usual extensions.
    static const QSet<QString> rawExtensions = {
        "3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "dcr", "dcs", "dng", "drf", "eip", "erf",
        "fff", "gpr", "iiq", "k25", "kdc", "mdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "ptx",
        "pxn", "r3d", "raf", "raw", "rw2", "rwl", "rwz", "sr2", "srf", "srw", "x3f"};
    static const QSet<QString> bitmapExtensions = {"jpg", "jpeg", "jpe", "heic", "heif", "hif",
                                                   "tif", "tiff", "png"};
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty()) return std::nullopt;
    if (rawExtensions.contains(extension)) return FileKind::raw;
    if (bitmapExtensions.contains(extension)) return FileKind::bitmap;
    return std::nullopt;
}

} // namespace lumivale
