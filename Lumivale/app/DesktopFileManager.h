#pragma once

#include "model/FileManager.h"

namespace lumivale {

// The real one: the freedesktop FileManager1 service over D-Bus, or the desktop's handler for folders when
// no file manager offers that service. Never blocks the UI thread.
class DesktopFileManager : public FileManager {
public:
    void showFolder(const QString& path) override;
    void revealFile(const QString& path) override;
};

} // namespace lumivale
