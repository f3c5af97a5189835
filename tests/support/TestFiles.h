#pragma once

// Files written and read back by tests; a failure shows in the test's own checks.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace lumivale::testing {

// Writes the bytes to path, making its folder first; false when the file could not be written whole.
bool writeFile(const QString& path, const QByteArray& bytes = QByteArray("not really an image"));

// Writes the bytes to the file `name` in dir and gives its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace lumivale::testing
