#pragma once

#include "model/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace lumivale {

// The model's folder panel and alerts as Qt's own dialogs over the main window. The model asks and
// waits for the answer, so these run modal (the one place the app waits on a dialog).
class DesktopDialogs : public Dialogs {
public:
    void setWindow(QWidget* window) { window_ = window; }

    std::optional<QString> chooseFolder(const FolderPanel& panel) override;
    int showAlert(const Alert& alert) override;
    std::optional<QString> askText(const TextQuestion& question) override;

private:
    QPointer<QWidget> window_;
};

} // namespace lumivale
