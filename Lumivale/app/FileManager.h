#pragma once

#include <QString>

namespace lumivale {

// Shows folders and files in the desktop's file manager. Views call it through this seam so tests can
// script it.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Opens the folder in a file-manager window.
    virtual void showFolder(const QString& path) = 0;
    // Opens the folder holding the file with the file selected, where the file manager can select.
    virtual void revealFile(const QString& path) = 0;
};

// The real one: the freedesktop FileManager1 service over D-Bus, or the desktop's handler for folders when
// no file manager offers that service. Never blocks the UI thread.
class DesktopFileManager : public FileManager {
public:
    void showFolder(const QString& path) override;
    void revealFile(const QString& path) override;
};

} // namespace lumivale
