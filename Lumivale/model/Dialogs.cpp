#include "model/Dialogs.h"

namespace lumivale {

std::optional<QString> Dialogs::chooseFolder(const FolderPanel&) { return std::nullopt; }

int Dialogs::showAlert(const Alert&) { return -1; }

} // namespace lumivale
