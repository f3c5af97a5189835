/*
 * Reads a whole file under a size limit, checked before opening and again after reading.
 */
#include "support/FileReading.h"

#include <QFile>
#include <QFileInfo>

namespace lumivale {

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asks for one byte too many: with maxBytes 10, getting 11 reveals a file that grew.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

} // namespace lumivale
