/*
 * Drops the braces Qt writes by default and upper-cases the digits.
 */
#include "support/Uuid.h"

#include <QUuid>

namespace lumivale {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace lumivale
