/*
 * Turns JSON bytes into a Qt document by walking simdjson's values recursively and rebuilding each
 * as its Qt counterpart. The walk runs inside JSONInput::parse, which owns the parser state and
 * checks what follows the top-level value. A number too large for a double becomes a marker
 * string, which isUnreadable later recognises, while a syntax error abandons the whole document.
 */
#include "recipe/JSONReader.h"

#include "recipe/JSONInput.h"
#include "recipe/RecipeJSONError.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumivale::JSONReader {

namespace {

namespace ondemand = JSONInput::ondemand;

// U+FFFF is a noncharacter: no real text holds it, so the stand-in cannot be mistaken for a user's string.
const QString& marker() {
    static const QString text = QStringLiteral(u"\uffff(number out of range)");
    return text;
}

// The top-level value has nesting 0 and each container passes nesting + 1 to its contents, so the
// limit JSONInput applies also bounds this recursion.
QJsonValue toQt(ondemand::value& v, int nesting) {
    switch (JSONInput::kind(v)) {
    case JSONInput::Kind::null:
        JSONInput::null(v);
        return QJsonValue(QJsonValue::Null);
    case JSONInput::Kind::boolean:
        return QJsonValue(JSONInput::boolean(v));
    case JSONInput::Kind::number: {
        const std::optional<JSONValue> n = JSONInput::numberValue(JSONInput::number(v));
        // Only this number is replaced: [1, 1e999] becomes an array of 1 and the marker.
        if (!n) return marker();
        // Qt keeps a whole number within 64 bits as an integer however it is written; below 2^53, a
        // QJsonValue made from the double does so too.
        if (const std::optional<long long> integer = n->toInteger()) return QJsonValue(qint64(*integer));
        return QJsonValue(n->toNumber());
    }
    case JSONInput::Kind::string:
        return JSONInput::string(v);
    case JSONInput::Kind::array: {
        QJsonArray array;
        for (ondemand::value element : JSONInput::array(v, nesting)) array.append(toQt(element, nesting + 1));
        return array;
    }
    case JSONInput::Kind::object: {
        QJsonObject object;
        QByteArray unescaped;
        for (ondemand::field member : JSONInput::object(v, nesting)) {
            ondemand::value inner = member.value();
            // name may point into unescaped, which the next member reuses, so it is turned into a
            // QString at once. Nested objects have their own buffer.
            const std::string_view name = JSONInput::key(member, inner, unescaped);
            // A repeated key replaces the earlier value: {"a":1,"a":2} keeps 2.
            object.insert(JSONInput::utf8Text(name), toQt(inner, nesting + 1));
        }
        return object;
    }
    }
    return {};
}

} // namespace

QJsonDocument parse(const QByteArray& bytes, QJsonParseError* error) {
    try {
        QJsonDocument document = JSONInput::parse(bytes, [](ondemand::value& top) {
            const QJsonValue value = toQt(top, 0);
            // JSONInput::parse refuses a top-level scalar, so what is not an object here is an
            // array.
            return value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
        });
        if (error) *error = QJsonParseError{0, QJsonParseError::NoError};
        return document;
    } catch (const RecipeJSONError&) {
        // The offset is 0 and the code the same for every refusal, so neither tells where or why
        // the text failed.
        if (error) *error = QJsonParseError{0, QJsonParseError::IllegalValue};
        return {};
    }
}

bool isUnreadable(const QJsonValue& value) {
    return value.isString() && value.toString() == marker();
}

} // namespace lumivale::JSONReader
