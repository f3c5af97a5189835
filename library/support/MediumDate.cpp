/*
 * Formats a day through ICU's C interface, falling back to the ISO form, such as 2024-05-17, when
 * ICU fails.
 */
#include "support/MediumDate.h"

#include <QTimeZone>
#include <unicode/udat.h>

namespace lumivale {

QString mediumDate(const QDate& day, const QLocale& locale) {
    if (!day.isValid()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = locale.name().toUtf8();
    static const UChar utc[] = u"UTC";
    UDateFormat* format = udat_open(UDAT_NONE, UDAT_MEDIUM, name.constData(), utc, -1, nullptr, -1, &status);
    if (U_FAILURE(status) || !format) return day.toString(Qt::ISODate);
    // Noon UTC, formatted in the UTC zone passed above, keeps the machine's own zone from shifting
    // the day.
    const UDate at = UDate(QDateTime(day, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    UChar text[128];
    const int32_t length = udat_format(format, at, text, 128, nullptr, &status);
    udat_close(format);
    // Exactly 128 units still fit, since the length is passed on and no terminator is needed.
    if (U_FAILURE(status) || length <= 0 || length > 128) return day.toString(Qt::ISODate);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

} // namespace lumivale
