#pragma once

#include <QByteArray>
#include <QString>

namespace lumivale::fuzz {

// Runs one file through every way the program reads a picture: its header, the full decode, the reduced
// decode and the thumbnail (embedded previews included), and its image properties. `name` is the file
// name it is given, whose extension chooses between the bitmap and RAW paths.
void readPicture(const QByteArray& bytes, const QString& name);

} // namespace lumivale::fuzz
