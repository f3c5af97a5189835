/*
 * Answers each question as cancelled: no folder, button index -1 and no text.
 */
#include "model/Dialogs.h"

namespace lumivale {

std::optional<QString> Dialogs::chooseFolder(const FolderPanel&) { return std::nullopt; }

int Dialogs::showAlert(const Alert&) { return -1; }

std::optional<QString> Dialogs::askText(const TextQuestion&) { return std::nullopt; }

} // namespace lumivale
