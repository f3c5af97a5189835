/*
 * Shows file dialogs one at a time and hands back a single path, or nothing when the user cancels.
 * Each method sets up its own dialog on the stack and leaves running it and reading the choice to
 * one shared helper.
 */
#include "sheets/FileDialogPanels.h"

#include <QFileDialog>

namespace lumivale {

namespace {

// Blocks until the dialog closes. An empty selection or an empty first path counts as a cancel, so
// a caller gets either nullopt or a path with text in it.
std::optional<QString> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first();
}

} // namespace

std::optional<QString> FileDialogPanels::saveFile(const SavePanel& panel) {
    QFileDialog dialog(window_, QString(), panel.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(panel.nameFilter);
    dialog.setDefaultSuffix(panel.defaultSuffix);
    // It asks before replacing a file that exists.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.selectFile(panel.proposedName);
    return run(dialog);
}

std::optional<QString> FileDialogPanels::chooseFolder(const FolderPanel& panel) {
    QFileDialog dialog(window_, QString(), panel.directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, panel.acceptLabel);
    return run(dialog);
}

std::optional<QString> FileDialogPanels::chooseFile(const FilePanel& panel) {
    QFileDialog dialog(window_, panel.title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(panel.nameFilters);
    return run(dialog);
}

} // namespace lumivale
