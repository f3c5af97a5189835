#pragma once

#include <QByteArray>
#include <QString>

namespace lumivale {

// Writes the whole file or nothing: the bytes go to a temporary file in the same folder, are flushed to
// disk and then renamed over the target, so a reader never sees a half-written file, even after a crash.
// Returns false (and leaves any existing file untouched) when any step fails; the reason goes to *error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace lumivale
