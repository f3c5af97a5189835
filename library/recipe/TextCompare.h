#pragma once

#include <QString>

namespace lumivale {

// Text equality of the recipe model: two texts are equal when their characters agree after Unicode
// canonical composition (NFC), so an accent typed precomposed equals the same accent typed combining.
bool sameText(const QString& a, const QString& b);

} // namespace lumivale
