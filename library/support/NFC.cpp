/*
 * Scans up to the first code unit that could need composing.
 */
#include "support/NFC.h"

namespace lumivale {

QString nfc(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x300) return text.normalized(QString::NormalizationForm_C);
    return text;
}

} // namespace lumivale
