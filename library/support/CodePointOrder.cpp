#include "support/CodePointOrder.h"

#include <algorithm>

namespace lumivale {

namespace {

// Moves the surrogates above the rest of the basic plane, so UTF-16 units compare as their code points do.
char16_t inCodePointOrder(char16_t unit) {
    if (unit >= 0xE000) return char16_t(unit - 0x800);
    if (unit >= 0xD800) return char16_t(unit + 0x2000);
    return unit;
}

} // namespace

bool codePointLess(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x != y) return inCodePointOrder(x) < inCodePointOrder(y);
    }
    return a.size() < b.size();
}

} // namespace lumivale
