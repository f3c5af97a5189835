#include "recipe/TextCompare.h"

namespace lumivale {

namespace {

// Below U+0300 there are no combining marks and no characters that canonical composition changes, so
// such texts are already in NFC and plain comparison decides.
bool trivialForNFC(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x300) return false;
    return true;
}

} // namespace

bool sameText(const QString& a, const QString& b) {
    if (a == b) return true;
    if (trivialForNFC(a) && trivialForNFC(b)) return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace lumivale
