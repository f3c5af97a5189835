/*
 * Walks the text by whole code points, so a character outside the basic plane is tested and copied
 * in one piece, with a single flag carrying the state from one line break to the next.
 */
#include "support/OneLine.h"

#include <QList>

namespace lumivale {

namespace {

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString oneLineText(const QString& text) {
    QString line;
    line.reserve(text.size());
    bool inBreak = false;
    for (const char32_t c : text.toUcs4()) {
        if (isLineBreak(c)) {
            // Only the first break of a run adds a space: "a\r\n\nb" becomes "a b".
            if (!inBreak) line.append(QLatin1Char(' '));
            inBreak = true;
            continue;
        }
        inBreak = false;
        if (c == U'\t') line.append(QLatin1Char(' '));
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || isDirectionControl(c)) continue;
        else line.append(QString::fromUcs4(&c, 1));
    }
    return line;
}

} // namespace lumivale
