/*
 * Tells an image's container from its leading bytes, trying the JPEG, PNG, TIFF and HEIF
 * signatures in turn; for a file it reads 16 bytes, enough for the longest test, which needs 12.
 */
#include "imageio/ImageFormat.h"

#include <QFile>

namespace lumivale {

ImageFormat imageFormatOf(const QByteArray& head) {
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    const auto n = head.size();
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::jpeg;
    if (n >= 8 && head.startsWith("\x89PNG\r\n\x1a\n")) return ImageFormat::png;
    // The length is given because each mark holds a NUL. The marks with + are BigTIFF's, in either
    // byte order.
    if (n >= 4 && (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
                   head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4))))
        return ImageFormat::tiff;
    if (n >= 12 && head.mid(4, 4) == "ftyp") {
        static const QByteArray brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
        for (const QByteArray& brand : brands)
            if (head.mid(8, 4) == brand) return ImageFormat::heif;
    }
    return ImageFormat::other;
}

ImageFormat imageFormatOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ImageFormat::other;
    return imageFormatOf(file.read(16));
}

} // namespace lumivale
