/*
 * Stores a valid time as DbDate text; an invalid one stays NULL.
 */
#include "db/SqlValue.h"

#include "db/DbDate.h"

namespace lumivale {

SqlValue::SqlValue(const QDateTime& value) {
    if (value.isValid()) value_ = DbDate::format(value);
}

} // namespace lumivale
