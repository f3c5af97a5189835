/*
 * Puts the model's questions to the user and turns each outcome into a plain value. Every method
 * builds its dialog on the stack, fills it from the request, and blocks in exec() until it closes.
 * A dismissed folder or text dialog gives nullopt, which callers can tell apart from an accepted
 * empty text, while an alert answers with a button index.
 */
#include "app/DesktopDialogs.h"

#include "controls/AlertStyle.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace lumivale {

std::optional<QString> DesktopDialogs::chooseFolder(const FolderPanel& panel) {
    QFileDialog dialog(window_, panel.message, panel.directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!panel.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    // The second test keeps first() below from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

int DesktopDialogs::showAlert(const Alert& alert) {
    QMessageBox box(window_);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // Cancel is tested first, so an index that is both cancel and destructive gets the reject
        // role, the one Qt ties to Esc.
        const auto role = i == alert.cancelButton        ? QMessageBox::RejectRole
                          : i == alert.destructiveButton ? QMessageBox::DestructiveRole
                                                         : QMessageBox::ActionRole;
        buttons.append(box.addButton(alert.buttons[i], role));
    }
    if (!buttons.isEmpty()) box.setDefaultButton(buttons.first());
    AlertStyle::dress(box);
    box.exec();
    // Buttons were appended in the order of alert.buttons, so the position found here is the
    // caller's index: the second button gives 1. A click that matches none of them, or an empty
    // list, gives -1.
    return int(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

std::optional<QString> DesktopDialogs::askText(const TextQuestion& question) {
    QInputDialog dialog(window_);
    dialog.setWindowTitle(question.title);
    // The dialog has no heading of its own: the title leads the label, the message follows it.
    dialog.setLabelText(question.message.isEmpty() ? question.title : question.title + "\n\n" + question.message);
    // The title and message may name a collection or a file: never markup.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(question.text);
    dialog.setMinimumWidth(340);
    dialog.setOkButtonText(question.acceptButton);
    dialog.setCancelButtonText(question.cancelButton);
    if (auto* field = dialog.findChild<QLineEdit*>()) field->setPlaceholderText(question.placeholder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

} // namespace lumivale
