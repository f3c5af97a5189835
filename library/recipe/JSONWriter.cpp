#include "recipe/JSONWriter.h"

#include "recipe/RecipeJSONError.h"

#include <charconv>
#include <cmath>

namespace lumivale::JSONWriter {

namespace {

void checkFinite(double value) {
    if (!std::isfinite(value))
        throw RecipeJSONError("The recipe holds a number that is not finite, which cannot be saved.");
}

} // namespace

QByteArray numberText(double value) {
    checkFinite(value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray write(const JSONValue& value, Layout layout) {
    QByteArray out;
    Output(out, layout).value(value);
    return out;
}

void Output::newline(qsizetype depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void Output::item() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (counts_.empty()) return;
    if (counts_.back()++ > 0) out_ += ',';
    newline(qsizetype(counts_.size()));
}

void Output::begin(char bracket) {
    item();
    if (int(counts_.size()) + 1 > maxDepth) throw RecipeJSONError("The recipe is nested too deeply to be saved.");
    out_ += bracket;
    counts_.push_back(0);
}

void Output::end(char bracket) {
    const int count = counts_.back();
    counts_.pop_back();
    if (count > 0) newline(qsizetype(counts_.size()));
    out_ += bracket;
}

void Output::key(std::string_view name) {
    item();
    out_ += '"';
    out_.append(name.data(), qsizetype(name.size()));
    out_ += pretty_ ? "\": " : "\":";
    afterKey_ = true;
}

void Output::key(const QString& name) {
    item();
    const QByteArray utf8 = name.toUtf8();
    quoted(std::string_view(utf8.constData(), size_t(utf8.size())));
    out_ += pretty_ ? ": " : ":";
    afterKey_ = true;
}

void Output::number(double value) {
    item();
    checkFinite(value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr - buffer);
}

void Output::integer(long long value) {
    item();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr - buffer);
}

void Output::string(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Output::string(std::string_view utf8) {
    item();
    quoted(utf8);
}

void Output::quoted(std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    out_ += '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '/': out_ += "\\/"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
            } else {
                out_ += ch;
            }
        }
    }
    out_ += '"';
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
