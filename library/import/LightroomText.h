#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <optional>

// Building blocks of the linear scanners that read Lightroom's XMP and Lua text. Each scanner gives exactly
// the matches of a regular expression (leftmost, non-overlapping, ICU classes) but in time linear in the
// text, whatever it holds: no backtracking search, no recursion. Pure functions, any thread.
namespace lumivale::LightroomText {

bool isWordBeyondAscii(char32_t c);
bool isSpaceBeyondAscii(char32_t c);
bool isDigitBeyondAscii(char32_t c);

// ICU's \w: alphabetic letters, marks, decimal digits, connector punctuation, ZWNJ and ZWJ.
inline bool isWord(char32_t c) {
    if (c >= 0x80) return isWordBeyondAscii(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// ICU's \s: tab, line feed, form feed, carriage return and the Unicode separators.
inline bool isSpace(char32_t c) {
    if (c >= 0x80) return isSpaceBeyondAscii(c);
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
// ICU's \d: Unicode decimal digits.
inline bool isDigit(char32_t c) {
    if (c >= 0x80) return isDigitBeyondAscii(c);
    return c >= '0' && c <= '9';
}

// The code point at i (a lone surrogate stands for itself) and how many UTF-16 units it takes.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length);

// The end of the run of \w (or \s, \d) code points that starts at i; i itself when there is none.
qsizetype skipWord(QStringView text, qsizetype i);
qsizetype skipSpace(QStringView text, qsizetype i);
qsizetype skipDigits(QStringView text, qsizetype i);

// After optional \s, "=" and optional \s from i: the position that follows, or -1.
qsizetype afterEquals(QStringView text, qsizetype i);

// True when text holds literal at i.
inline bool hasAt(QStringView text, qsizetype i, QLatin1StringView literal) {
    return i >= 0 && i + literal.size() <= text.size() && text.mid(i, literal.size()) == literal;
}

// The next occurrence of a literal at or after a position, or -1. The positions asked for must never
// decrease, so that a text searched again and again is still read once: this is what keeps patterns like
// "[^\"]*\"" linear when many openings share one missing closing character.
class ForwardFind {
public:
    ForwardFind(QStringView text, QStringView needle) : text_(text), needle_(needle) {}
    qsizetype next(qsizetype from);

private:
    QStringView text_;
    QStringView needle_;
    qsizetype askedFrom_ = -1; // last position asked for
    qsizetype found_ = -1;     // what it gave (-1: nothing at or after askedFrom_)
};

// The quoted text of the first match of 'literal\s*=\s*"([^"]*)"' (with nonEmpty, '([^"]+)'), or none.
std::optional<QStringView> firstQuoted(QStringView text, QStringView literal, bool nonEmpty);

} // namespace lumivale::LightroomText
