#pragma once

#include "sheets/ExportPanels.h"

#include <QPointer>
#include <QWidget>

namespace lumivale {

// The export sheet's panels as the desktop's file dialogs, modal over the given window.
class FileDialogPanels : public ExportPanels {
public:
    explicit FileDialogPanels(QWidget* window) : window_(window) {}

    std::optional<QString> saveFile(const SavePanel& panel) override;
    std::optional<QString> chooseFolder(const FolderPanel& panel) override;
    std::optional<QString> chooseFile(const FilePanel& panel) override;

private:
    QPointer<QWidget> window_;
};

} // namespace lumivale
