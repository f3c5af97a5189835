#include "recipe/JSONInput.h"

#include "recipe/PowersOfTen.h"
#include "recipe/RecipeJSONError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

namespace lumivale::JSONInput {

namespace {

// From 2^53 on, not every integer has a double of its own.
constexpr double exactDoubleLimit = 9007199254740992.0;

// A parser holding more than this after a huge text gives the memory back.
constexpr size_t keptCapacity = size_t(16) << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view token(ondemand::value& value) {
    std::string_view text = value.raw_json_token();
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Whether an unsigned out-of-range number token is huge rather than tiny: the decimal exponent of its
// first significant digit is positive.
bool overflows(const char* p, const char* end) {
    long long integerDigits = 0;   // significant digits before the point
    long long zerosAfterPoint = 0; // zeros between the point and the first significant digit
    bool significant = false;
    bool afterPoint = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (significant || *p != '0') {
                significant = true;
                ++integerDigits;
            }
        } else if (!significant) {
            if (*p == '0')
                ++zerosAfterPoint;
            else
                significant = true;
        }
    }
    long long exponent = 0;
    if (p != end) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        for (; p != end && isDigit(*p); ++p)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0'); // saturates, sign is all we need
        if (negative) exponent = -exponent;
    }
    const long long lead = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    return lead + exponent > 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a string between its quotes; stage one has found where it ends.
std::string_view rawString(const char* start) {
    const char* p = start;
    for (;;) {
        while (*p != '"') ++p;
        size_t backslashes = 0;
        while (p - backslashes > start && p[-1 - std::ptrdiff_t(backslashes)] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return {start, size_t(p - start)};
        ++p;
    }
}

// Unescapes as Qt does: an escape it does not know stands for the character itself, and \u gives one
// UTF-16 unit, so a lone surrogate is kept.
template <typename Append>
void unescape(std::string_view raw, Append&& appendUtf8, QString* units) {
    size_t i = 0;
    while (i < raw.size()) {
        const size_t slash = raw.find('\\', i);
        if (slash != i) appendUtf8(raw.substr(i, slash == std::string_view::npos ? raw.size() - i : slash - i));
        if (slash == std::string_view::npos) return;
        if (slash + 1 >= raw.size()) refuse();
        const char e = raw[slash + 1];
        i = slash + 2;
        char16_t unit = 0;
        switch (e) {
        case 'b': unit = '\b'; break;
        case 'f': unit = '\f'; break;
        case 'n': unit = '\n'; break;
        case 'r': unit = '\r'; break;
        case 't': unit = '\t'; break;
        case 'u': {
            if (i + 4 > raw.size()) refuse();
            int code = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = hexDigit(raw[i + k]);
                if (digit < 0) refuse();
                code = code * 16 + digit;
            }
            i += 4;
            unit = char16_t(code);
            break;
        }
        default:
            // After a backslash, the first byte of a UTF-8 sequence stands for itself in Qt and leaves
            // the rest of the sequence broken.
            if (static_cast<unsigned char>(e) >= 0x80) refuse();
            unit = char16_t(e);
        }
        units->append(QChar(unit));
    }
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Decoded as Qt decodes a string: one without escapes drops a leading byte order mark, one with escapes
// keeps every one.
QString unescapedString(std::string_view raw) {
    if (raw.find('\\') == std::string_view::npos) {
        if (raw.substr(0, 3) == byteOrderMark) raw.remove_prefix(3);
        return utf8Text(raw);
    }
    QString out;
    unescape(raw, [&](std::string_view run) { out.append(utf8Text(run)); }, &out);
    return out;
}

// The text again with what Qt takes inside a string and simdjson does not written as a \u escape: a
// control character, bare or escaped, and a byte of 0x80 or above after a backslash, which Qt reads as the
// character of that code. A string that gains its first escape so loses its leading byte order mark here,
// as Qt's reading of it would. The padding follows.
void escapeForSimdjson(std::string_view text, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    const auto escapeByte = [&](unsigned char c) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    };
    out.clear();
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (inString && c < 0x20) {
            escapeByte(c);
        } else if (inString && c == '\\' && i + 1 < text.size()) {
            const auto escaped = static_cast<unsigned char>(text[++i]);
            if (escaped < 0x20 || escaped >= 0x80) {
                escapeByte(escaped);
            } else {
                out += char(c);
                out += char(escaped);
            }
        } else {
            out += char(c);
            if (c != '"') continue;
            inString = !inString;
            if (!inString || text.substr(i + 1, 3) != byteOrderMark) continue;
            // Without a backslash the string ends at the next quote.
            const std::string_view rest = text.substr(i + 1, text.find('"', i + 1) - (i + 1));
            const bool hasControl = std::any_of(rest.begin(), rest.end(),
                                                [](char b) { return static_cast<unsigned char>(b) < 0x20; });
            if (hasControl && rest.find('\\') == std::string_view::npos) i += 3;
        }
    }
    out.append(simdjson::SIMDJSON_PADDING, ' ');
}

} // namespace

void refuse() {
    throw RecipeJSONError("The text is not valid JSON.");
}

Parsing& parsing() {
    thread_local Parsing state;
    return state;
}

ondemand::document& begin(Parsing& state, const QByteArray& bytes, ondemand::document& document) {
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (state.padded.capacity() > keptCapacity && text.size() + simdjson::SIMDJSON_PADDING < keptCapacity)
        std::string().swap(state.padded);
    state.padded.assign(text);
    state.padded.append(simdjson::SIMDJSON_PADDING, ' ');
    if (state.parser.capacity() > keptCapacity && text.size() < keptCapacity) state.parser = ondemand::parser();
    auto parsed = state.parser.iterate(state.padded.data(), text.size(), state.padded.size());
    if (parsed.error() == simdjson::UNESCAPED_CHARS || parsed.error() == simdjson::UTF8_ERROR) {
        escapeForSimdjson(text, state.padded);
        parsed = state.parser.iterate(state.padded.data(), state.padded.size() - simdjson::SIMDJSON_PADDING,
                                      state.padded.size());
    }
    document = std::move(parsed).value();
    return document;
}

void end(ondemand::document& document) {
    // Past the last token the document has no location: anything else is text after the value.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) refuse();
}

Kind kind(ondemand::value& value) {
    const std::string_view text = value.raw_json_token();
    if (text.empty()) refuse();
    switch (text.front()) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::string;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    default:
        if (text.front() == '-' || text.front() == '.' || isDigit(text.front())) return Kind::number;
        refuse();
    }
}

Number number(ondemand::value& value) {
    // The token is the number and the whitespace after it, if any: a number holds no whitespace.
    std::string_view text = value.raw_json_token();
    const auto end = std::find_if(text.begin(), text.end(), isSpace);
    return number(text.substr(0, size_t(end - text.begin())));
}

Number number(std::string_view text) {
    const char* const begin = text.data();
    const char* const tokenEnd = begin + text.size();
    // Qt's grammar: an optional minus, a zero or any digits, a point with any digits, an exponent. The
    // digits are gathered on the way while they stay below 2^53.
    constexpr std::uint64_t exactLimit = std::uint64_t(1) << 53;
    std::uint64_t mantissa = 0;
    bool exact = true; // every digit is in mantissa
    const auto gather = [&](char d) {
        if (mantissa >= (exactLimit - 9) / 10) exact = false;
        else mantissa = mantissa * 10 + std::uint64_t(d - '0');
    };
    const char* p = begin;
    bool integral = true;
    const bool negative = p != tokenEnd && *p == '-';
    if (negative) ++p;
    const char* const digits = p;
    if (p != tokenEnd && *p == '0') {
        ++p;
    } else {
        for (; p != tokenEnd && isDigit(*p); ++p) gather(*p);
    }
    const char* const digitsEnd = p;
    int places = 0;
    bool hasDigit = digitsEnd != digits;
    if (p != tokenEnd && *p == '.') {
        integral = false;
        ++p;
        const char* const fraction = p;
        for (; p != tokenEnd && isDigit(*p); ++p) gather(*p);
        places = int(p - fraction);
        hasDigit = hasDigit || p != fraction;
    }
    int exponent = 0;
    bool exponentRead = true; // an exponent, if any, has digits and is small
    if (p != tokenEnd && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        const bool negativeExponent = p != tokenEnd && *p == '-';
        if (p != tokenEnd && (*p == '+' || *p == '-')) ++p;
        const char* const exponentDigits = p;
        for (; p != tokenEnd && isDigit(*p); ++p)
            if (exponent < 1000) exponent = exponent * 10 + (*p - '0');
        exponentRead = p != exponentDigits && exponent < 1000;
        if (negativeExponent) exponent = -exponent;
    }
    if (p != tokenEnd) refuse();
    const char* const end = p;
    Number number;
    if (integral && digitsEnd - digits <= 18 && digitsEnd != digits) { // fits 64 bits whatever the digits
        long long integer = 0;
        for (const char* d = digits; d != digitsEnd; ++d) integer = integer * 10 + (*d - '0');
        if (negative) integer = -integer;
        number.integer = integer;
        number.value = double(integer); // "-0" reads as 0, as in Qt
        return number;
    }
    const int scale = exponent - places;
    if (!integral && exact && hasDigit && exponentRead && scale >= -22 && scale <= 22) {
        // Both factors are exact doubles, so the one rounding of the product or quotient gives the
        // double nearest the text, as from_chars would.
        const double m = double(mantissa);
        number.value = scale < 0 ? m / exactPowersOfTen[-scale] : m * exactPowersOfTen[scale];
        if (negative && mantissa != 0) number.value = -number.value; // Qt reads any zero as 0
        return number;
    }
    if (integral) {
        long long integer = 0;
        const auto result = std::from_chars(begin, end, integer);
        if (result.ec == std::errc() && result.ptr == end) {
            number.integer = integer;
            number.value = double(integer);
            return number;
        }
    }
    const auto result = std::from_chars(begin, end, number.value);
    if (result.ptr != end) refuse();
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = *begin == '-';
        number.value = 0;
        number.unreadable = overflows(begin + negative, end);
    } else if (result.ec != std::errc()) {
        refuse();
    }
    if (number.value == 0) number.value = 0; // no negative zero, as in Qt
    return number;
}

bool boolean(ondemand::value& value) {
    const std::string_view text = token(value);
    if (text == "true") return true;
    if (text != "false") refuse();
    return false;
}

void null(ondemand::value& value) {
    if (token(value) != "null") refuse();
}

QString string(ondemand::value& value) {
    return unescapedString(rawString(value.get_raw_json_string().value().raw()));
}

std::string_view key(ondemand::field& field, ondemand::value& value, QByteArray& unescaped) {
    // The key's closing quote is the last one before the colon in front of the value.
    const char* const start = field.key().raw();
    const char* end = value.raw_json_token().data() - 1;
    while (isSpace(*end)) --end;
    if (*end != ':') refuse();
    --end;
    while (isSpace(*end)) --end;
    if (*end != '"' || end < start) refuse();
    std::string_view raw(start, size_t(end - start));
    if (std::memchr(start, '\\', raw.size()) == nullptr) {
        if (raw.substr(0, 3) == byteOrderMark) raw.remove_prefix(3); // as Qt reads it
        return raw;
    }
    unescaped = unescapedString(raw).toUtf8();
    return {unescaped.constData(), size_t(unescaped.size())};
}

QString utf8Text(std::string_view utf8) {
    QString text;
    // QString::fromUtf8 drops a leading byte order mark, which is part of the text here.
    for (; utf8.substr(0, 3) == byteOrderMark; utf8.remove_prefix(3)) text.append(QChar(0xFEFF));
    text.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return text;
}

ondemand::object object(ondemand::value& value, int nesting) {
    if (nesting + 1 > maxNesting) refuse();
    return value.get_object();
}

ondemand::array array(ondemand::value& value, int nesting) {
    if (nesting + 1 > maxNesting) refuse();
    return value.get_array();
}

std::optional<JSONValue> numberValue(const Number& number) {
    if (number.unreadable) return std::nullopt;
    if (std::fabs(number.value) >= exactDoubleLimit) {
        if (number.integer) return JSONValue(*number.integer);
        // Qt's toInteger: an integral double within 64 bits.
        if (number.value >= -9223372036854775808.0 && number.value < 9223372036854775808.0 &&
            std::trunc(number.value) == number.value)
            return JSONValue(static_cast<long long>(number.value));
    }
    return JSONValue(number.value);
}

std::optional<JSONValue> value(ondemand::value& item, int nesting, int depth) {
    switch (kind(item)) {
    case Kind::null:
        null(item);
        return JSONValue();
    case Kind::boolean:
        return JSONValue(boolean(item));
    case Kind::number:
        return numberValue(number(item));
    case Kind::string:
        return JSONValue(string(item));
    case Kind::array: {
        ondemand::array elements = array(item, nesting);
        if (depth >= JSONValue::maxDepth) {
            for (ondemand::value element : elements) check(element, nesting + 1);
            return std::nullopt;
        }
        JSONValue::Array out;
        bool readable = true;
        for (ondemand::value element : elements) {
            std::optional<JSONValue> converted = value(element, nesting + 1, depth + 1);
            if (!converted) readable = false;
            if (readable) out.push_back(std::move(*converted));
        }
        if (!readable) return std::nullopt;
        return JSONValue(std::move(out));
    }
    case Kind::object: {
        ondemand::object members = object(item, nesting);
        if (depth >= JSONValue::maxDepth) {
            QByteArray unescaped;
            for (ondemand::field member : members) {
                ondemand::value inner = member.value();
                key(member, inner, unescaped);
                check(inner, nesting + 1);
            }
            return std::nullopt;
        }
        JSONValue::Object out;
        std::set<QString> unreadable; // keys whose last value is unreadable; the last of a repeated key counts
        QByteArray unescaped;
        for (ondemand::field member : members) {
            ondemand::value inner = member.value();
            const std::string_view name = key(member, inner, unescaped);
            QString text = utf8Text(name);
            if (std::optional<JSONValue> converted = value(inner, nesting + 1, depth + 1)) {
                unreadable.erase(text);
                out.insert_or_assign(std::move(text), std::move(*converted));
            } else {
                out.erase(text);
                unreadable.insert(std::move(text));
            }
        }
        if (!unreadable.empty()) return std::nullopt;
        return JSONValue(std::move(out));
    }
    }
    return std::nullopt;
}

void check(ondemand::value& item, int nesting) {
    switch (kind(item)) {
    case Kind::null: null(item); return;
    case Kind::boolean: boolean(item); return;
    case Kind::number: number(item); return;
    case Kind::string: string(item); return;
    case Kind::array:
        for (ondemand::value element : array(item, nesting)) check(element, nesting + 1);
        return;
    case Kind::object: {
        QByteArray unescaped;
        for (ondemand::field member : object(item, nesting)) {
            ondemand::value inner = member.value();
            key(member, inner, unescaped);
            check(inner, nesting + 1);
        }
        return;
    }
    }
}

} // namespace lumivale::JSONInput
