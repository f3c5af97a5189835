#pragma once

#include <QString>
#include <optional>

namespace lumivale::XMPSidecar {

// Rating and colour label as another program left them in an XMP file beside a photo.
struct Marks {
    qint64 rating = 0;                 // 0 to 5
    std::optional<QString> colorLabel; // one of colorLabelNames()

    bool operator==(const Marks&) const = default;
};

// XMP files at or above this size are not read.
inline constexpr qint64 maxFileSize = 4'000'000;

// Reads IMG_1.xmp, else IMG_1.XMP, beside the photo IMG_1.CR2. A missing, unreadable, oversized or
// unrecognised file gives rating 0 and no label; the files are untrusted and may hold anything. Safe on
// any thread.
Marks readMarks(const QString& photoPath);

// The marks found in the text of an XMP file.
Marks parseMarks(const QString& text);

} // namespace lumivale::XMPSidecar
