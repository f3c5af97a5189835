#include "recipe/JSONWriter.h"

#include "recipe/RecipeJSONError.h"

#include <charconv>
#include <cmath>

namespace lumivale::JSONWriter {

namespace {

// An integer from 2^53 on digit for digit; every other number as its double.
QByteArray numberValueText(const JSONValue& number) {
    constexpr long long exactDoubleLimit = 1LL << 53;
    const auto integer = number.toInteger();
    if (integer && (*integer >= exactDoubleLimit || *integer <= -exactDoubleLimit)) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *integer);
        return QByteArray(buffer, result.ptr - buffer);
    }
    return numberText(number.toNumber());
}

class Writer {
public:
    explicit Writer(Layout layout) : pretty_(layout == Layout::pretty) {}

    void value(const JSONValue& v, int depth) {
        switch (v.kind()) {
        case JSONValue::Kind::null:
            out_ += "null";
            break;
        case JSONValue::Kind::boolean:
            out_ += v.toBool() ? "true" : "false";
            break;
        case JSONValue::Kind::number:
            out_ += numberValueText(v);
            break;
        case JSONValue::Kind::string:
            string(v.toString());
            break;
        case JSONValue::Kind::array:
            array(v.toArray(), depth + 1);
            break;
        case JSONValue::Kind::object:
            object(v.toObject(), depth + 1);
            break;
        }
    }

    QByteArray take() { return std::move(out_); }

private:
    void checkDepth(int depth) {
        if (depth > maxDepth) throw RecipeJSONError("The recipe is nested too deeply to be saved.");
    }

    void newline(int depth) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(qsizetype(depth) * 2, ' ');
    }

    void array(const JSONValue::Array& items, int depth) {
        checkDepth(depth);
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const JSONValue& item : items) {
            if (!first) out_ += ',';
            first = false;
            newline(depth);
            value(item, depth);
        }
        newline(depth - 1);
        out_ += ']';
    }

    void object(const JSONValue::Object& members, int depth) {
        checkDepth(depth);
        if (members.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, item] : members) { // std::map: keys ascending
            if (!first) out_ += ',';
            first = false;
            newline(depth);
            string(key);
            out_ += pretty_ ? ": " : ":";
            value(item, depth);
        }
        newline(depth - 1);
        out_ += '}';
    }

    void string(const QString& text) {
        static const char hex[] = "0123456789abcdef";
        const QByteArray utf8 = text.toUtf8();
        out_ += '"';
        for (char ch : utf8) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '/':
                out_ += "\\/";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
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

    bool pretty_;
    QByteArray out_;
};

} // namespace

QByteArray numberText(double value) {
    if (!std::isfinite(value))
        throw RecipeJSONError("The recipe holds a number that is not finite, which cannot be saved.");
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray write(const JSONValue& value, Layout layout) {
    Writer writer(layout);
    writer.value(value, 0);
    return writer.take();
}

} // namespace lumivale::JSONWriter
