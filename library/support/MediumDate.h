#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace lumivale {

// The day in the locale's medium date style ("May 17, 2024" in US English, "17 May 2024" in British
// English), as ICU formats it. An invalid day gives an empty text.
QString mediumDate(const QDate& day, const QLocale& locale = QLocale());

} // namespace lumivale
