/*
 * Turns the case and count of a refused relocation into the sentence its exception carries as
 * what().
 */
#include "catalog/RelocateError.h"

namespace lumivale {

QString RelocateError::messageFor(Case kind, qint64 count) {
    switch (kind) {
    case Case::differentPhotos:
        // Only this case uses count: 1 gives "1 photo", 3 gives "3 photos".
        return QStringLiteral("That folder already holds different photos with the same names (") +
               (count == 1 ? QStringLiteral("1 photo") : QString::number(count) + QStringLiteral(" photos")) +
               QStringLiteral("). Nothing was changed.");
    case Case::sameFolder:
        return QStringLiteral("That is the folder Lumivale already has.");
    case Case::notAFolder:
        return QStringLiteral("A whole disk can't be used as the folder.");
    case Case::wouldLoseEdit:
        return QStringLiteral("Two edits of one photo would have been merged into one. Nothing was changed.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace lumivale
