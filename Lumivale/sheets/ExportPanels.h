#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumivale {

// The file panels of the export sheet, run modally. This base answers each with a cancel, as a program
// without a window must; the app shows real ones (FileDialogPanels). UI thread only.
class ExportPanels {
public:
    // Where one exported file goes. The panel asks before replacing an existing file.
    struct SavePanel {
        QString nameFilter;    // "JPEG image (*.jpg *.jpeg)"
        QString defaultSuffix; // added to a name typed without one
        QString proposedName;
        QString directory;     // where it starts; empty for the panel's own choice
    };
    // The folder several exported files go into.
    struct FolderPanel {
        QString acceptLabel;
        QString directory;
    };
    // One image file.
    struct FilePanel {
        QString title;
        QStringList nameFilters;
    };

    virtual ~ExportPanels() = default;
    // Each gives the chosen path, or none when the panel was cancelled.
    virtual std::optional<QString> saveFile(const SavePanel& panel);
    virtual std::optional<QString> chooseFolder(const FolderPanel& panel);
    virtual std::optional<QString> chooseFile(const FilePanel& panel);
};

} // namespace lumivale
