#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace lumivale {

// What the library keeps of an image file's own metadata.
struct PhotoMetadata {
    std::optional<QDateTime> captureDate; // EXIF DateTimeOriginal, read in the computer's time zone
    std::optional<QString> camera;        // TIFF Model, trimmed
    std::optional<QString> lens;          // EXIF LensModel, trimmed
    qint64 width = 0;                     // as shown upright: swapped for orientations 5 and above
    qint64 height = 0;

    bool operator==(const PhotoMetadata&) const = default;

    // Never fails: a file that cannot be read gives the empty value, and each value that is missing or of
    // the wrong kind stays empty on its own. Safe on any thread; nothing is cached.
    static PhotoMetadata read(const QString& path);
    // The same from the properties readImageProperties gives.
    static PhotoMetadata fromProperties(const QVariantMap& properties);
};

} // namespace lumivale
