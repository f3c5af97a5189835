#pragma once

#include "imaging/Image.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace lumivale::Merge {

// A decoded original starting at (0, 0), with its file's image properties.
struct LoadedFrame {
    Image image;
    QVariantMap properties;
};

// Decodes each file at full size for the default recipe; the first in order that cannot be opened or
// decoded throws cannotOpen with its file name.
std::vector<LoadedFrame> loadOriginals(const QStringList& paths);

} // namespace lumivale::Merge
