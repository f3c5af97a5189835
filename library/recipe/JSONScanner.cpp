#include "recipe/JSONScanner.h"

#include "recipe/JSONInput.h"
#include "recipe/PowersOfTen.h"
#include "recipe/RecipeJSONError.h"

#include <bit>

namespace lumivale {

static_assert(std::endian::native == std::endian::little, "the scanner reads bytes in words, lowest first");

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits up to this many always fit the general reader's exact mantissa.
constexpr int exactDigits = 15;

} // namespace

JSONScanner::Key::Key(std::string_view name) : name_(name) {
    // The bytes of '"' name '"' in memory order, as a little-endian load sees them.
    for (size_t i = 0; i < 16 && i < name.size() + 2; ++i) {
        const char c = i == 0 ? '"' : i == name.size() + 1 ? '"' : name[i - 1];
        words_[i / 8] |= std::uint64_t(static_cast<unsigned char>(c)) << (8 * (i % 8));
        masks_[i / 8] |= std::uint64_t(0xFF) << (8 * (i % 8));
    }
}

bool JSONScanner::slowKeyIs(std::string_view name) {
    const size_t n = name.size();
    if (size_t(last_ - p_) <= n + 1 || *p_ != '"' || p_[n + 1] != '"' || std::memcmp(p_ + 1, name.data(), n) != 0)
        return false;
    p_ += n + 2;
    colon();
    return true;
}

bool JSONScanner::restIs(std::string_view name) const {
    // The first fifteen characters matched; p_ is 18 or more bytes before the last "}".
    const size_t n = name.size();
    return size_t(last_ - p_) > n + 1 && p_[n + 1] == '"' && std::memcmp(p_ + 16, name.data() + 15, n - 15) == 0;
}

JSONScanner::JSONScanner(const QByteArray& bytes) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (bytes.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;
    while (end != begin && isSpace(end[-1])) --end;
    if (end == begin || end[-1] != '}') unusual();
    p_ = begin;
    last_ = end - 1;
}

// Eight bytes at a time, each byte flagged in the top bit of its lane. Only the lowest flag is sure (a borrow
// can flag a byte above a flagged one), and that is the one read.
namespace {

constexpr std::uint64_t lanes(unsigned char c) { return 0x0101010101010101ULL * c; }

std::uint64_t load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint64_t zeroLanes(std::uint64_t word) { return (word - lanes(1)) & ~word & lanes(0x80); }

// Bytes that end a plain string's run: a quote, a backslash, a control character or one of UTF-8.
std::uint64_t stringStops(std::uint64_t word) {
    return zeroLanes(word ^ lanes('"')) | zeroLanes(word ^ lanes('\\')) | ((word - lanes(0x20)) & ~word & lanes(0x80)) |
           (word & lanes(0x80));
}

// How many decimal digits the word starts with (its bytes in reading order, lowest first).
int leadingDigits(std::uint64_t word) {
    const std::uint64_t x = word ^ lanes('0'); // a digit becomes 0 to 9
    const std::uint64_t other = (x | (x + lanes(6))) & lanes(0xF0);
    return other == 0 ? 8 : std::countr_zero(other) / 8;
}

// The value of the word's first count digits, 1 to 8: they are moved to the top lanes, zeros below them,
// and the eight lanes are combined in pairs, fours and eights.
std::uint64_t digitsValue(std::uint64_t word, int count) {
    std::uint64_t v = (word ^ lanes('0')) << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    return ((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
            ((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >>
           32;
}

} // namespace

// The cursor is copied into a local in the loops below: stores through it would otherwise be taken to
// change any char the loop reads.

void JSONScanner::skipSpaceRun() {
    const char* p = p_;
    // The usual run: a line break and an indent, whose spaces are counted by the first lane that differs
    // from a space.
    if (*p == '\n') {
        for (const char* q = p + 1; last_ - q >= 8; q += 8) {
            const std::uint64_t other = load(q) ^ lanes(' ');
            if (other != 0) {
                q += std::countr_zero(other) / 8;
                if (static_cast<unsigned char>(*q) > ' ') {
                    p_ = q;
                    return;
                }
                break;
            }
        }
    }
    for (;;) {
        const char c = *p;
        if (c == '\n' || c == '\r' || c == '\t') {
            ++p;
        } else if (c == ' ') {
            // An indent: its spaces are counted by the first lane that differs from a space.
            for (;;) {
                if (last_ - p < 8) {
                    while (*p == ' ') ++p;
                    break;
                }
                const std::uint64_t other = load(p) ^ lanes(' ');
                if (other != 0) {
                    p += std::countr_zero(other) / 8;
                    break;
                }
                p += 8;
            }
        } else {
            p_ = p;
            return;
        }
    }
}

void JSONScanner::open(char bracket) {
    skipSpace();
    if (*p_ != bracket || depth_ >= maxDepth) unusual();
    ++p_;
    ++depth_;
}

void JSONScanner::close() {
    // The last "}" closes the outermost object only; past it lie no more bytes to read.
    if (p_ == last_ && depth_ != 1) unusual();
    ++p_;
    --depth_;
}

bool JSONScanner::plainString(std::string_view& out) {
    skipSpace();
    const char* p = p_;
    if (*p != '"') unusual();
    const char* const begin = ++p;
    while (last_ - p >= 8) {
        const std::uint64_t stops = stringStops(load(p));
        if (stops != 0) {
            p += std::countr_zero(stops) / 8;
            break;
        }
        p += 8;
    }
    for (;; ++p) {
        if (p >= last_) unusual();
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    p_ = p + 1;
    out = {begin, size_t(p - begin)};
    return true;
}

std::string_view JSONScanner::string() {
    std::string_view plain;
    if (!plainString(plain)) unusual(); // escapes, control characters and UTF-8 are left
    return plain;
}

QString JSONScanner::text() {
    std::string_view plain;
    if (plainString(plain)) return QString::fromLatin1(plain.data(), qsizetype(plain.size()));
    return unusualText();
}

// A string with UTF-8 or escapes. Only well-formed UTF-8 is taken, which both the general reader and Qt
// read as these characters; a \u escape, a control character or a stray byte is left to the general reader.
QString JSONScanner::unusualText() {
    const char* p = p_;
    if (*p++ != '"') unusual();
    unescaped_.clear();
    for (;;) {
        if (p >= last_) unusual();
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        if (c < 0x20) unusual();
        if (c == '\\') {
            if (last_ - p < 2) unusual();
            const char e = p[1];
            switch (e) {
            case '"':
            case '\\':
            case '/': unescaped_ += e; break;
            case 'b': unescaped_ += '\b'; break;
            case 'f': unescaped_ += '\f'; break;
            case 'n': unescaped_ += '\n'; break;
            case 'r': unescaped_ += '\r'; break;
            case 't': unescaped_ += '\t'; break;
            default: unusual();
            }
            p += 2;
            continue;
        }
        if (c < 0x80) {
            unescaped_ += char(c);
            ++p;
            continue;
        }
        // The lead byte gives the length and the range its second byte must be in (no overlong forms, no
        // surrogates, nothing past U+10FFFF); the other bytes are continuations.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) length = 4, high = 0x8F;
        else unusual();
        if (last_ - p < length) unusual();
        // A byte order mark is left to the general reader: Qt drops one that starts a string without
        // escapes.
        if (c == 0xEF && std::string_view(p, 3) == "\xEF\xBB\xBF") unusual();
        const auto second = static_cast<unsigned char>(p[1]);
        if (second < low || second > high) unusual();
        for (int k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) unusual();
        unescaped_.append(p, size_t(length));
        p += length;
    }
    p_ = p + 1;
    return QString::fromUtf8(unescaped_.data(), qsizetype(unescaped_.size()));
}

std::string_view JSONScanner::key() {
    const std::string_view name = string();
    colon();
    return name;
}

double JSONScanner::number() {
    skipSpace();
    const char* const begin = p_;
    // The usual number, fewer than eight digits before and after the point, read eight bytes at a time.
    if (last_ - begin > 18) {
        const char* p = begin;
        const bool negative = *p == '-';
        if (negative) ++p;
        std::uint64_t mantissa = 0;
        int digits = 1;
        if (*p == '0') {
            ++p;
        } else {
            const std::uint64_t word = load(p);
            digits = leadingDigits(word);
            if (digits > 0 && digits < 8) {
                mantissa = digitsValue(word, digits);
                p += digits;
            } else {
                digits = 0; // none, or many: read below
            }
        }
        if (digits > 0) {
            if (*p != '.' && *p != 'e' && *p != 'E') {
                p_ = p;
                const auto integer = static_cast<long long>(mantissa);
                return double(negative ? -integer : integer); // "-0" is 0
            }
            const std::uint64_t word = load(p + 1);
            const int places = *p == '.' ? leadingDigits(word) : 0;
            if (places > 0 && places < 8 && p[1 + places] != 'e' && p[1 + places] != 'E') {
                constexpr std::uint64_t scales[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
                mantissa = mantissa * scales[places] + digitsValue(word, places);
                p_ = p + 1 + places;
                const double value = double(mantissa) / exactPowersOfTen[places];
                return negative && mantissa != 0 ? -value : value;
            }
        }
    }
    const char* p = begin;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    const char* const digits = p;
    if (*p == '0') {
        ++p;
    } else {
        if (!isDigit(*p)) unusual();
        for (; isDigit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    }
    int count = int(p - digits);
    if (*p != '.') {
        p_ = p;
        if (*p == 'e' || *p == 'E' || count > exactDigits) return unusualNumber(begin);
        // As the general reader reads an integer: "-0" is 0.
        const auto integer = static_cast<long long>(mantissa);
        return double(negative ? -integer : integer);
    }
    ++p;
    const char* const fraction = p;
    for (; isDigit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    const int places = int(p - fraction);
    if (places == 0) unusual();
    count += places;
    p_ = p;
    if (*p == 'e' || *p == 'E' || count > exactDigits) return unusualNumber(begin);
    // Both factors are exact doubles, so the one rounding gives the nearest double, as the general reader has it.
    const double value = double(mantissa) / exactPowersOfTen[places];
    return negative && mantissa != 0 ? -value : value; // as the general reader: no negative zero
}

// A number with an exponent or many digits: checked against JSON's grammar here, read by the general reader.
double JSONScanner::unusualNumber(const char* begin) {
    if (*p_ == 'e' || *p_ == 'E') {
        ++p_;
        if (*p_ == '+' || *p_ == '-') ++p_;
        if (!isDigit(*p_)) unusual();
        while (isDigit(*p_)) ++p_;
    }
    JSONInput::Number n;
    try {
        n = JSONInput::number(std::string_view(begin, size_t(p_ - begin)));
    } catch (const RecipeJSONError&) {
        unusual();
    }
    if (n.unreadable) unusual();
    return n.value;
}

std::int64_t JSONScanner::integer() {
    skipSpace();
    const char* const begin = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (*p_ == '0') {
        ++p_;
    } else {
        if (!isDigit(*p_)) unusual();
        while (isDigit(*p_)) ++p_;
    }
    if (*p_ == '.' || *p_ == 'e' || *p_ == 'E') unusual();
    try {
        const JSONInput::Number n = JSONInput::number(std::string_view(begin, size_t(p_ - begin)));
        if (n.integer) return *n.integer;
    } catch (const RecipeJSONError&) {
    }
    unusual();
}

bool JSONScanner::boolean() {
    skipSpace();
    if (last_ - p_ >= 4 && std::memcmp(p_, "true", 4) == 0) {
        p_ += 4;
        return true;
    }
    if (last_ - p_ >= 5 && std::memcmp(p_, "false", 5) == 0) {
        p_ += 5;
        return false;
    }
    unusual();
}

JSONValue JSONScanner::value(int depth) {
    skipSpace();
    switch (*p_) {
    case '"': return JSONValue(text());
    case 't':
    case 'f': return JSONValue(boolean());
    case 'n':
        if (last_ - p_ < 4 || std::memcmp(p_, "null", 4) != 0) unusual();
        p_ += 4;
        return JSONValue();
    case '[': {
        if (depth >= JSONValue::maxDepth) unusual();
        JSONValue::Array elements;
        beginArray();
        for (bool first = true; nextElement(first); first = false) elements.push_back(value(depth + 1));
        return JSONValue(std::move(elements));
    }
    case '{': {
        if (depth >= JSONValue::maxDepth) unusual();
        JSONValue::Object members;
        beginObject();
        for (bool first = true; nextMember(first); first = false) {
            QString name = QString::fromLatin1(key());
            if (!members.try_emplace(std::move(name), value(depth + 1)).second) unusual();
        }
        return JSONValue(std::move(members));
    }
    default: {
        // The number's grammar checked here, its value read as the general reader reads it.
        const char* const begin = p_;
        if (*p_ == '-') ++p_;
        if (*p_ == '0') {
            ++p_;
        } else {
            if (!isDigit(*p_)) unusual();
            while (isDigit(*p_)) ++p_;
        }
        if (*p_ == '.') {
            ++p_;
            if (!isDigit(*p_)) unusual();
            while (isDigit(*p_)) ++p_;
        }
        if (*p_ == 'e' || *p_ == 'E') {
            ++p_;
            if (*p_ == '+' || *p_ == '-') ++p_;
            if (!isDigit(*p_)) unusual();
            while (isDigit(*p_)) ++p_;
        }
        try {
            if (std::optional<JSONValue> number =
                    JSONInput::numberValue(JSONInput::number(std::string_view(begin, size_t(p_ - begin)))))
                return std::move(*number);
        } catch (const RecipeJSONError&) {
        }
        unusual();
    }
    }
}

void JSONScanner::finish() {
    if (depth_ != 0 || p_ != last_ + 1) unusual();
}

} // namespace lumivale
