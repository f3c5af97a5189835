#include "import/LightroomLua.h"

#include "import/LightroomText.h"

namespace lumivale::LightroomLua {

using namespace LightroomText;

namespace {

// Values longer than this are rarely repeated (curves, lists), so they are not pooled.
constexpr qsizetype pooledValueLength = 24;

// The text as a string: from the pool when there is one.
QString make(QStringView text, TextPool* pool) { return pool ? pool->get(text) : text.toString(); }

// Calls found(nameStart, nameEnd) for each maximal run of \w characters from `from` on; found returns
// where the search goes on (past its match), or -1 for the next run. A match of "(\w+)..." can only start
// at the first character of a run: inside a run, \w+ reaches the same end and fails the same way.
template <typename Found>
void forEachWordRun(QStringView t, Found&& found) {
    qsizetype i = 0;
    while (i < t.size()) {
        const char16_t unit = t[i].unicode();
        qsizetype length = 1;
        const bool word = unit < 0x80 ? isWord(unit) : isWord(codePointAt(t, i, &length));
        if (!word) {
            i += length;
            continue;
        }
        const qsizetype end = skipWord(t, i);
        const qsizetype next = found(i, end);
        i = next >= 0 ? next : end;
    }
}

// "(\w+)\s*=\s*\{\s*\{"
void scanTablesOfTables(QStringView t, LightroomSettings& settings, TextPool* pool) {
    forEachWordRun(t, [&](qsizetype start, qsizetype end) -> qsizetype {
        const qsizetype open = afterEquals(t, end);
        if (open < 0 || open >= t.size() || t[open] != u'{') return -1;
        const qsizetype inner = skipSpace(t, open + 1);
        if (inner >= t.size() || t[inner] != u'{') return -1;
        settings.insert(make(t.sliced(start, end - start), pool), QStringLiteral("list"));
        return inner + 1;
    });
}

// "(\w+)\s*=\s*\{([^{}]*)\}"
void scanFlatTables(QStringView t, LightroomSettings& settings, TextPool* pool) {
    qsizetype braceSearchFrom = -1, braceFound = -1; // the last search for a brace, reused while it holds
    forEachWordRun(t, [&](qsizetype start, qsizetype end) -> qsizetype {
        const qsizetype open = afterEquals(t, end);
        if (open < 0 || open >= t.size() || t[open] != u'{') return -1;
        if (!(braceSearchFrom >= 0 && open + 1 >= braceSearchFrom && (braceFound < 0 || open + 1 <= braceFound))) {
            braceSearchFrom = open + 1;
            braceFound = -1;
            for (qsizetype i = open + 1; i < t.size(); ++i)
                if (t[i] == u'{' || t[i] == u'}') {
                    braceFound = i;
                    break;
                }
        }
        if (braceFound < 0 || t[braceFound] != u'}') return -1;
        const QString name = make(t.sliced(start, end - start), pool);
        if (!settings.contains(name)) settings.insert(name, t.sliced(open + 1, braceFound - open - 1).toString());
        return braceFound + 1;
    });
}

// '-?\d+(?:\.\d+)?(?:e-?\d+)?' at i: its end, or -1. Greedy, and no shorter form could be followed by the
// separator either, since it would leave a digit, ".", "e" or "-" next.
qsizetype numberEnd(QStringView t, qsizetype i) {
    if (i < t.size() && t[i] == u'-') ++i;
    const qsizetype digits = skipDigits(t, i);
    if (digits == i) return -1;
    i = digits;
    if (i + 1 < t.size() && t[i] == u'.') {
        const qsizetype fraction = skipDigits(t, i + 1);
        if (fraction > i + 1) i = fraction;
    }
    if (i < t.size() && t[i] == u'e') {
        qsizetype exponent = i + 1;
        if (exponent < t.size() && t[exponent] == u'-') ++exponent;
        const qsizetype end = skipDigits(t, exponent);
        if (end > exponent) i = end;
    }
    return i;
}

// '\s*[,}\n]' at i: the end of the longest match, or -1.
qsizetype separatorEnd(QStringView t, qsizetype i) {
    const qsizetype spaces = skipSpace(t, i);
    if (spaces < t.size() && (t[spaces] == u',' || t[spaces] == u'}')) return spaces + 1;
    // \s* gives back characters until a line break ends the match.
    for (qsizetype j = spaces; j > i; --j)
        if (t[j - 1] == u'\n') return j;
    return -1;
}

// '(\w+)\s*=\s*(-?\d+(?:\.\d+)?(?:e-?\d+)?|true|false|"[^"]*")\s*[,}\n]'
void scanScalars(QStringView t, LightroomSettings& settings, TextPool* pool) {
    ForwardFind quote(t, u"\"");
    forEachWordRun(t, [&](qsizetype start, qsizetype end) -> qsizetype {
        const qsizetype value = afterEquals(t, end);
        if (value < 0 || value >= t.size()) return -1;
        qsizetype textStart = value, textEnd = -1, matchEnd = -1;
        if (const qsizetype number = numberEnd(t, value); number >= 0) {
            textEnd = number;
            matchEnd = separatorEnd(t, number);
        } else if (hasAt(t, value, QLatin1StringView("true"))) {
            textEnd = value + 4;
            matchEnd = separatorEnd(t, textEnd);
        } else if (hasAt(t, value, QLatin1StringView("false"))) {
            textEnd = value + 5;
            matchEnd = separatorEnd(t, textEnd);
        } else if (t[value] == u'"') {
            const qsizetype close = quote.next(value + 1);
            if (close < 0) return -1;
            textStart = value + 1; // the quotes are trimmed off
            textEnd = close;
            matchEnd = separatorEnd(t, close + 1);
        }
        if (matchEnd < 0) return -1;
        const QString name = make(t.sliced(start, end - start), pool);
        if (!settings.contains(name)) {
            const QStringView text = t.sliced(textStart, textEnd - textStart);
            settings.insert(name, text.size() <= pooledValueLength ? make(text, pool) : text.toString());
        }
        return matchEnd;
    });
}

LightroomSettings parseWith(QStringView text, TextPool* pool) {
    LightroomSettings settings;
    scanTablesOfTables(text, settings, pool);
    scanFlatTables(text, settings, pool);
    scanScalars(text, settings, pool);
    return settings;
}

} // namespace

QString TextPool::get(QStringView text) {
    if (const auto found = pool_.constFind(text); found != pool_.cend()) return *found;
    QString owned = text.toString();
    pool_.insert(QStringView(owned), owned); // the key views the stored copy, which shares owned's data
    return owned;
}

LightroomSettings parse(QStringView text) { return parseWith(text, nullptr); }

LightroomSettings parse(QStringView text, TextPool& pool) { return parseWith(text, &pool); }

std::optional<QString> title(QStringView t) {
    const auto found = firstQuoted(t, u"title", true);
    return found ? std::optional(found->toString()) : std::nullopt;
}

} // namespace lumivale::LightroomLua
