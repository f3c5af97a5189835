#pragma once

#include <QString>

namespace lumivale {

// Moves files to the user's Trash (the freedesktop trash). Tests replace it to fail chosen files.
class Trash {
public:
    virtual ~Trash() = default;
    // True when the file is now in the Trash.
    virtual bool moveToTrash(const QString& path);
};

} // namespace lumivale
