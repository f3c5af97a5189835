#include "recipe/JSONWriter.h"

#include "recipe/RecipeJSONError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lumivale::JSONWriter {

namespace {

void checkFinite(double value) {
    if (!std::isfinite(value))
        throw RecipeJSONError("The recipe holds a number that is not finite, which cannot be saved.");
}

// The shortest form that reads back as the same double. Whole numbers below 100,000 have no shorter
// exponent form, so they take the integer path, which is several times faster.
char* shortest(char* first, char* last, double value) {
    if (value > -100000.0 && value < 100000.0 && value != 0.0) {
        const auto whole = static_cast<int>(value);
        if (double(whole) == value) return std::to_chars(first, last, whole).ptr;
    }
    return std::to_chars(first, last, value).ptr;
}

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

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
    std::memset(p, ' ', depth * 2);
    return p + depth * 2;
}

char* Output::item(size_t n) {
    const size_t depth = counts_.size();
    char* p = out_.room(n + 2 + 2 * depth);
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
    char* p = out_.room(2 + 2 * counts_.size());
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
    const QByteArray utf8 = text.toUtf8();
    string(view(utf8));
}

void Output::string(std::string_view utf8) {
    out_.commit(item(0));
    quoted(utf8);
}

void Output::quoted(std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    char* p = out_.room(2 + 6 * utf8.size()); // "\u00XX" is the longest form of a byte
    *p++ = '"';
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
            *p++ = hex[c >> 4];
            *p++ = hex[c & 0xF];
        }
    }
    *p++ = '"';
    out_.commit(p);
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
