/*
 * Gives each failure case one fixed sentence, which the constructor hands to runtime_error as
 * what() while keeping the case itself for callers that branch on it.
 */
#include "export/ExportError.h"

namespace lumivale {

ExportError::ExportError(Case c) : std::runtime_error(description(c).toStdString()), case_(c) {}

QString ExportError::description(Case c) {
    switch (c) {
    case Case::cannotOpen: return QStringLiteral("The original file couldn't be opened.");
    case Case::wouldOverwriteOriginal:
        return QStringLiteral("That would replace the original. Pick another name or folder.");
    case Case::renderFailed: return QStringLiteral("The photo couldn't be rendered.");
    }
    return {};
}

} // namespace lumivale
