/*
 * Classifies characters and steps through text by position for the XMP and Lua scanners. The skip
 * functions share one loop, skipRun, which tests ASCII units directly and decodes surrogate pairs
 * only beyond that. afterEquals and firstQuoted are built on them, and ForwardFind remembers its
 * last answer to spare repeated searches.
 */
#include "import/LightroomText.h"

#include <QChar>

namespace lumivale::LightroomText {

bool isWordBeyondAscii(char32_t c) {
    // By category these two are format characters, which the switch below would reject.
    if (c == 0x200C || c == 0x200D) return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

bool isSpaceBeyondAscii(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isDigitBeyondAscii(char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; }

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

namespace {

template <bool (*belongs)(char32_t)>
qsizetype skipRun(QStringView text, qsizetype i) {
    while (i < text.size()) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) { // the common case, without decoding
            if (!belongs(unit)) break;
            ++i;
            continue;
        }
        qsizetype length = 1;
        if (!belongs(codePointAt(text, i, &length))) break;
        i += length;
    }
    return i;
}

} // namespace

qsizetype skipWord(QStringView text, qsizetype i) { return skipRun<isWord>(text, i); }
qsizetype skipSpace(QStringView text, qsizetype i) { return skipRun<isSpace>(text, i); }
qsizetype skipDigits(QStringView text, qsizetype i) { return skipRun<isDigit>(text, i); }

// The result may equal t.size() when nothing follows the "=", so callers test the bound before
// they read there.
qsizetype afterEquals(QStringView t, qsizetype i) {
    i = skipSpace(t, i);
    if (i >= t.size() || t[i] != u'=') return -1;
    return skipSpace(t, i + 1);
}

std::optional<QStringView> firstQuoted(QStringView t, QStringView literal, bool nonEmpty) {
    ForwardFind quote(t, u"\"");
    for (qsizetype from = 0, s; (s = t.indexOf(literal, from)) >= 0; from = s + 1) {
        const qsizetype open = afterEquals(t, s + literal.size());
        if (open < 0 || open >= t.size() || t[open] != u'"') continue;
        const qsizetype close = quote.next(open + 1);
        if (close < 0) break; // no later opening can be closed either
        // With nonEmpty, title = "" is passed over and a later title = "Warm" gives Warm. The
        // result is a view into t and lives no longer than its text.
        if (!nonEmpty || close > open + 1) return t.sliced(open + 1, close - open - 1);
    }
    return std::nullopt;
}

qsizetype ForwardFind::next(qsizetype from) {
    // The last answer holds for every position between the one asked for and the one found. Asked
    // from 3 and found at 10, a call from 7 gives 10 without a search, and a call from 11 searches
    // again. After -1, no later position needs a search.
    if (askedFrom_ >= 0 && from >= askedFrom_ && (found_ < 0 || from <= found_)) return found_;
    askedFrom_ = from;
    found_ = from > text_.size() ? -1 : text_.indexOf(needle_, from);
    return found_;
}

} // namespace lumivale::LightroomText
