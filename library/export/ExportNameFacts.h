#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace lumivale {

struct Photo;

// What a file-name pattern can refer to, for one photo.
struct ExportNameFacts {
    QString name;                          // the original's file name without its extension
    std::optional<QDateTime> captureDate;  // from the catalogue
    std::optional<QString> captureDay;     // "yyyy-MM-dd" from the file's EXIF; wins over both dates
    std::optional<QDateTime> fileDate;     // the file's modification time as the catalogue recorded it
    int rating = 0;
    std::optional<QString> camera;

    // The facts of a catalogue photo (a virtual copy has its original's name). Only with readCaptureDay is
    // the file read, for its EXIF capture day; everything else comes from the catalogue.
    static ExportNameFacts fromPhoto(const Photo& photo, bool readCaptureDay);

    // The capture day of a file from its EXIF DateTimeOriginal; none when the file cannot be read, has
    // no such tag or an unusable one. Reads the metadata only, never the pixels. Any thread.
    static std::optional<QString> readEXIF(const QString& path);

    // "2023:07:14 18:02:33" gives "2023-07-14": the first ten characters must split at ":" into pieces
    // of 4, 2 and 2 digits (a sign allowed), year at least 1900, month 1..12, day 1..31 (not checked
    // against the month's length). None otherwise.
    static std::optional<QString> dayFromEXIFDate(const QString& text);

    bool operator==(const ExportNameFacts&) const = default;
};

} // namespace lumivale
