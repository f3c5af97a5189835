#include "app/DesktopDialogs.h"

#include "controls/AlertStyle.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lumivale {

std::optional<QString> DesktopDialogs::chooseFolder(const FolderPanel& panel) {
    QFileDialog dialog(window_, panel.message, panel.directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!panel.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

int DesktopDialogs::showAlert(const Alert& alert) {
    QMessageBox box(window_);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QPushButton*> buttons;
    for (const QString& title : alert.buttons) buttons.append(box.addButton(title, QMessageBox::ActionRole));
    if (!buttons.isEmpty()) box.setDefaultButton(buttons.first());
    AlertStyle::dress(box);
    box.exec();
    return int(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

} // namespace lumivale
