#pragma once

#include <QString>

namespace lumivale {

// One row of the sidebar's folder tree, identified by its path.
struct FolderRow {
    QString path;
    QString name;
    qint64 count = 0; // photos in the folder and every folder below it
    qint64 depth = 0; // 0 for a library root
    bool isRoot = false;
    bool missing = false; // roots only: nothing exists at the path now

    bool operator==(const FolderRow&) const = default;
};

} // namespace lumivale
