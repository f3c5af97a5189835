/*
 * Passes the path to Qt's own trash function and returns its result.
 */
#include "model/Trash.h"

#include <QFile>

namespace lumivale {

bool Trash::moveToTrash(const QString& path) { return QFile::moveToTrash(path); }

} // namespace lumivale
