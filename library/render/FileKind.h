#pragma once

#include <QString>
#include <optional>

namespace lumivale {

// What a photo file is, decided by its extension alone (no file is read).
enum class FileKind { raw, bitmap };

// raw for camera RAW extensions, bitmap for JPEG, HEIC, HEIF, TIFF and PNG, none for anything else.
// Case does not matter; a path without an extension is not a photo.
std::optional<FileKind> fileKindOf(const QString& path);

} // namespace lumivale
