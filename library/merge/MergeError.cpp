/*
 * Maps each failure case to its user-facing sentence, which the constructor hands to
 * std::runtime_error while keeping the case itself for callers that branch on it.
 */
#include "merge/MergeError.h"

namespace lumivale::Merge {

MergeError::MergeError(Case c, const QString& fileName)
    : std::runtime_error(errorDescription(c, fileName).toStdString()), case_(c) {}

QString MergeError::errorDescription(Case c, const QString& fileName) {
    switch (c) {
    // The one sentence that uses fileName; the other cases ignore it.
    case Case::cannotOpen: return fileName + QStringLiteral(" couldn't be opened.");
    case Case::tooFew: return QStringLiteral("Choose at least two photos.");
    case Case::differentSizes:
        return QStringLiteral(
            "The photos are different sizes. A bracket has to come from the same camera, framed the same way.");
    case Case::noOverlap:
        return QStringLiteral("These photos don't overlap enough to join. A panorama needs about a third of each "
                              "frame shared with the next.");
    case Case::failed: return QStringLiteral("The merged photo couldn't be made.");
    }
    // Reached only by a value outside the enumerators, which gets an empty sentence.
    return {};
}

} // namespace lumivale::Merge
