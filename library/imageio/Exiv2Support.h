#pragma once

// Exiv2 0.27 still names std::auto_ptr in its headers; keep that deprecation out of our build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QByteArray>
#include <QString>

namespace lumivale::Exiv2Support {

// Silences Exiv2's log, switches on BMFF (HEIF, CR3) and initialises its XMP parser, once per process.
// Call before any other Exiv2 use; safe from any thread.
void prepare();

// The file path as Exiv2 wants it (local 8-bit encoding).
std::string localPath(const QString& path);

} // namespace lumivale::Exiv2Support
