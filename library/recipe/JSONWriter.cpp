#include "recipe/JSONWriter.h"

#include "recipe/PowersOfTen.h"
#include "recipe/RecipeJSONError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumivale::JSONWriter {

namespace {

void checkFinite(double value) {
    if (!std::isfinite(value))
        throw RecipeJSONError("The recipe holds a number that is not finite, which cannot be saved.");
}

int decimalDigits(std::uint64_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// A value that few decimal places hold exactly (most recipe values), in to_chars' shortest form, or
// nullptr when to_chars must decide. The fewest places k whose nearest decimal reads back as the value give
// the fewest digits. Below 2^45 at k places, no two decimals of k places or fewer read back as the same
// double and the scaled value's rounding cannot pick the wrong neighbour, so the decimal found is the one
// to_chars finds. Only the fixed form is written here; to_chars picks the exponent form where it is shorter.
char* shortDecimal(char* first, double value) {
    constexpr double uniqueLimit = 35184372088832.0; // 2^45
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-5)) return nullptr; // also NaN; shorter in exponent form anyway
    for (int places = 0; places <= 15; ++places) {
        const double scaled = magnitude * exactPowersOfTen[places];
        if (scaled >= uniqueLimit) return nullptr;
        // Near a half the nearest integer may come out one off; neither neighbour reads back then.
        const auto digits = static_cast<std::uint64_t>(scaled + 0.5);
        if (double(digits) / exactPowersOfTen[places] != magnitude) continue;
        const int length = decimalDigits(digits);
        // The exponent form: significant digits, a point when more than one, "e", sign and two digits.
        int significant = length;
        if (places == 0)
            for (std::uint64_t d = digits; d % 10 == 0; d /= 10) --significant;
        const int exponentLength = significant + (significant > 1 ? 1 : 0) + 4;
        const int fixedLength = places == 0 ? length : length > places ? length + 1 : places + 2;
        if (fixedLength > exponentLength) return nullptr;
        char* p = first;
        if (value < 0) *p++ = '-';
        if (places == 0) return std::to_chars(p, p + 20, digits).ptr;
        char text[20];
        char* const textEnd = std::to_chars(text, text + sizeof text, digits).ptr;
        if (length > places) {
            std::memcpy(p, text, size_t(length - places));
            p += length - places;
            *p++ = '.';
            std::memcpy(p, text + (length - places), size_t(places));
            return p + places;
        }
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', size_t(places - length));
        p += places - length;
        std::memcpy(p, text, size_t(textEnd - text));
        return p + length;
    }
    return nullptr;
}

// The shortest form that reads back as the same double, as std::to_chars gives it.
char* shortest(char* first, char* last, double value) {
    if (value == 0) { // "0" or "-0", as to_chars writes them; recipes hold many
        if (std::signbit(value)) *first++ = '-';
        *first++ = '0';
        return first;
    }
    if (char* end = shortDecimal(first, value)) return end;
    return std::to_chars(first, last, value).ptr;
}

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

constexpr char hexDigits[] = "0123456789abcdef";

} // namespace

QByteArray numberText(double value) {
    checkFinite(value);
    char buffer[32];
    return QByteArray(buffer, shortest(buffer, buffer + sizeof buffer, value) - buffer);
}

QByteArray write(const JSONValue& value, Layout layout) {
    Buffer out;
    Output(out, layout).value(value);
    return out.bytes();
}

void Buffer::grow(size_t n) {
    const size_t capacity = std::max({size_t(4096), capacity_ * 2, size_ + n});
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
}

char* Output::newline(char* p, size_t depth) const {
    if (!pretty_) return p;
    *p++ = '\n';
    // A copy of fixed size is a few moves; a call to memset costs more than the indent it writes.
    static constexpr char spaces[fixedIndent + 1] = "                                                                ";
    const size_t width = depth * 2;
    if (width <= fixedIndent)
        std::memcpy(p, spaces, fixedIndent);
    else
        std::memset(p, ' ', width);
    return p + width;
}

char* Output::item(size_t n) {
    const size_t depth = counts_.size();
    char* p = out_.room(n + 2 + 2 * depth + fixedIndent);
    if (afterKey_) {
        afterKey_ = false;
        return p;
    }
    if (depth == 0) return p;
    if (counts_.back()++ > 0) *p++ = ',';
    return newline(p, depth);
}

void Output::raw(std::string_view text) {
    char* p = item(text.size());
    std::memcpy(p, text.data(), text.size());
    out_.commit(p + text.size());
}

void Output::begin(char bracket) {
    if (int(counts_.size()) + 1 > maxDepth) throw RecipeJSONError("The recipe is nested too deeply to be saved.");
    char* p = item(1);
    *p++ = bracket;
    out_.commit(p);
    counts_.push_back(0);
}

void Output::end(char bracket) {
    const int count = counts_.back();
    counts_.pop_back();
    char* p = out_.room(2 + 2 * counts_.size() + fixedIndent);
    if (count > 0) p = newline(p, counts_.size());
    *p++ = bracket;
    out_.commit(p);
}

void Output::key(std::string_view name) {
    char* p = item(name.size() + 4);
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    if (pretty_) *p++ = ' ';
    out_.commit(p);
    afterKey_ = true;
}

void Output::key(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    out_.commit(item(0));
    quoted(view(utf8));
    char* p = out_.room(2);
    *p++ = ':';
    if (pretty_) *p++ = ' ';
    out_.commit(p);
    afterKey_ = true;
}

void Output::number(double value) {
    checkFinite(value);
    char* p = item(32);
    out_.commit(shortest(p, p + 32, value));
}

void Output::integer(long long value) {
    char* p = item(24);
    out_.commit(std::to_chars(p, p + 24, value).ptr);
}

void Output::string(const QString& text) {
    out_.commit(item(0));
    quoted(text);
}

void Output::string(std::string_view utf8) {
    out_.commit(item(0));
    quoted(utf8);
}

void Output::quoted(std::string_view utf8) {
    char* p = out_.room(2 + 6 * utf8.size()); // "\u00XX" is the longest form of a byte
    *p++ = '"';
    p = escaped(p, utf8, true);
    *p++ = '"';
    out_.commit(p);
}

void Output::quoted(const QString& text) {
    const auto isLone = [&](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
        return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
    };
    qsizetype lone = 0;
    while (lone < text.size() && !isLone(lone)) ++lone;
    if (lone == text.size()) {
        const QByteArray utf8 = text.toUtf8();
        quoted(view(utf8));
        return;
    }
    // UTF-8 has no form for a lone surrogate (toUtf8 would write "?"): it goes out as the \u escape it was
    // read from, the runs between as UTF-8.
    char* p = out_.room(1);
    *p++ = '"';
    out_.commit(p);
    qsizetype run = 0;
    for (qsizetype i = lone; i <= text.size(); ++i) {
        if (i < text.size() && !isLone(i)) continue;
        const QByteArray utf8 = text.mid(run, i - run).toUtf8();
        p = escaped(out_.room(6 * size_t(utf8.size()) + 7), view(utf8), run == 0);
        if (i < text.size()) {
            const char16_t unit = text[i].unicode();
            *p++ = '\\';
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4) *p++ = hexDigits[(unit >> shift) & 0xF];
        } else {
            *p++ = '"';
        }
        out_.commit(p);
        run = i + 1;
    }
}

char* Output::escaped(char* p, std::string_view utf8, bool atStart) {
    // Readers, Qt's among them, drop U+FEFF at the start of a string without escapes; escaped, it stays.
    if (atStart && utf8.substr(0, 3) == "\xEF\xBB\xBF") {
        p = std::copy_n("\\ufeff", 6, p);
        utf8.remove_prefix(3);
    }
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
            *p++ = ch;
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"':
        case '\\':
        case '/': *p++ = ch; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hexDigits[c >> 4];
            *p++ = hexDigits[c & 0xF];
        }
    }
    return p;
}

void Output::value(const JSONValue& v) {
    switch (v.kind()) {
    case JSONValue::Kind::null:
        null();
        break;
    case JSONValue::Kind::boolean:
        boolean(v.toBool());
        break;
    case JSONValue::Kind::number: {
        // An integer from 2^53 on digit for digit; every other number as its double.
        constexpr long long exactDoubleLimit = 1LL << 53;
        const auto integer = v.toInteger();
        if (integer && (*integer >= exactDoubleLimit || *integer <= -exactDoubleLimit))
            this->integer(*integer);
        else
            number(v.toNumber());
        break;
    }
    case JSONValue::Kind::string:
        string(v.toString());
        break;
    case JSONValue::Kind::array:
        beginArray();
        for (const JSONValue& item : v.toArray()) value(item);
        endArray();
        break;
    case JSONValue::Kind::object:
        beginObject();
        for (const auto& [name, item] : v.toObject()) { // std::map: keys ascending
            key(name);
            value(item);
        }
        endObject();
        break;
    }
}

} // namespace lumivale::JSONWriter
