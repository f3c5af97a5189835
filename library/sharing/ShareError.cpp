/*
 * Maps each sharing failure to the sentence shown for it; only uploadFailed appends the detail,
 * and the other cases ignore it.
 */
#include "sharing/ShareError.h"

namespace lumivale {

QString ShareError::description(Case c, const QString& detail) {
    switch (c) {
    case Case::uploadFailed: return QStringLiteral("The upload didn't go through. ") + detail;
    case Case::notSetUp: return QStringLiteral("Sign in to your Lumivale account to share albums.");
    case Case::nothingToShare: return QStringLiteral("None of the photos could be prepared.");
    }
    return {};
}

} // namespace lumivale
