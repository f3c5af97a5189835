/*
 * Builds the list of label names on the first call and hands every caller that same list by
 * reference.
 */
#include "catalog/ColorLabel.h"

namespace lumivale {

const QStringList& colorLabelNames() {
    static const QStringList names = {QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green"),
                                      QStringLiteral("blue"), QStringLiteral("purple")};
    return names;
}

} // namespace lumivale
