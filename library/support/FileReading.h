#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumivale {

// The whole content of the regular file at path when it holds at most maxBytes; none when it is missing,
// not a regular file (a pipe or device could block or never end), larger, or unreadable. A file that grows
// while it is read is refused too. Safe on any thread.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

} // namespace lumivale
