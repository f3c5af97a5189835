#pragma once

#include <QString>

namespace lumivale {

// Shows folders and files in the desktop's file manager. Views call it through this seam so tests can
// script it; the app hands the desktop's one down.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Opens the folder in a file-manager window.
    virtual void showFolder(const QString& path) = 0;
    // Opens the folder holding the file with the file selected, where the file manager can select.
    virtual void revealFile(const QString& path) = 0;
};

} // namespace lumivale
