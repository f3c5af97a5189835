#pragma once

#include <QString>

namespace lumivale {

// The number of photo rows (virtual copies included) whose folder is exactly this one.
struct FolderCount {
    QString folder;
    qint64 count = 0;

    bool operator==(const FolderCount&) const = default;
};

} // namespace lumivale
