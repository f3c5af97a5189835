#pragma once

#include <QByteArray>
#include <QString>

namespace lumivale {

// The container of an image file, told by its first bytes (never by its name). `other` covers camera RAW
// formats and anything that is not an image.
enum class ImageFormat { jpeg, png, tiff, heif, other };

ImageFormat imageFormatOf(const QByteArray& head);

// Reads the first bytes of the file; a missing or unreadable file is `other`.
ImageFormat imageFormatOfFile(const QString& path);

} // namespace lumivale
