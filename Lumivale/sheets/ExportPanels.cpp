/*
 * Gives none for every panel without reading its argument, which ExportSheet::chooseLogo, for one,
 * takes as cancelled.
 */
#include "sheets/ExportPanels.h"

namespace lumivale {

std::optional<QString> ExportPanels::saveFile(const SavePanel&) { return std::nullopt; }
std::optional<QString> ExportPanels::chooseFolder(const FolderPanel&) { return std::nullopt; }
std::optional<QString> ExportPanels::chooseFile(const FilePanel&) { return std::nullopt; }

} // namespace lumivale
