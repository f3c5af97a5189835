/*
 * Builds, compares and converts JSON values. fromQJsonValue walks a parsed Qt document recursively
 * and returns either a whole JSONValue tree or none: one item that cannot be converted makes the
 * value around it none as well. Arrays and objects end up in shared constant storage, so readers
 * get references, and equality can stop early when two values share the same storage.
 */
#include "recipe/JSONValue.h"

#include "recipe/JSONReader.h"
#include "recipe/TextCompare.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace lumivale {

namespace {

// From 2^53 on, not every integer has a double of its own.
constexpr double exactDoubleLimit = 9007199254740992.0;

// A function-local static outlives the call, so toArray can return a reference even for a value
// that holds no array.
const JSONValue::Array& emptyArray() {
    static const JSONValue::Array empty;
    return empty;
}

const JSONValue::Object& emptyObject() {
    static const JSONValue::Object empty;
    return empty;
}

} // namespace

JSONValue::JSONValue(Array value)
    : kind_(Kind::array), array_(std::make_shared<const Array>(std::move(value))) {}

JSONValue::JSONValue(Object value)
    : kind_(Kind::object), object_(std::make_shared<const Object>(std::move(value))) {}

const JSONValue::Array& JSONValue::toArray() const {
    return array_ ? *array_ : emptyArray();
}

const JSONValue::Object& JSONValue::toObject() const {
    return object_ ? *object_ : emptyObject();
}

bool JSONValue::operator==(const JSONValue& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case Kind::boolean:
        return bool_ == other.bool_;
    case Kind::number:
        // Only two exact integers compare as integers. Against a plain double the rounded value
        // counts: the integer 9007199254740993 equals the double 9007199254740992.
        if (integer_ && other.integer_) return *integer_ == *other.integer_;
        return number_ == other.number_;
    case Kind::string:
        return sameText(string_, other.string_);
    case Kind::array:
        // Copies share one array, so equal pointers settle it without walking the elements.
        return array_ == other.array_ || toArray() == other.toArray();
    case Kind::object:
        return object_ == other.object_ || toObject() == other.toObject();
    case Kind::null:
        return true;
    }
    return false;
}

std::optional<JSONValue> JSONValue::fromQJsonValue(const QJsonValue& value, int depth) {
    switch (value.type()) {
    case QJsonValue::Null:
        return JSONValue();
    case QJsonValue::Bool:
        return JSONValue(value.toBool());
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::fabs(number) >= exactDoubleLimit) {
            // The lowest 64-bit integer marks "not an integer" here. If the number really is that
            // value it falls through to the double, which holds -2^63 exactly; 1e300 takes the
            // same path.
            constexpr qint64 none = std::numeric_limits<qint64>::min();
            if (const qint64 integer = value.toInteger(none); integer != none) return JSONValue(integer);
        }
        return JSONValue(number);
    }
    case QJsonValue::String:
        if (JSONReader::isUnreadable(value)) return std::nullopt;
        return JSONValue(value.toString());
    case QJsonValue::Array: {
        // The outermost container has depth 0, so 64 nested arrays pass at depths 0 to 63 and a
        // 65th gives none. Scalars are not checked, since they add no nesting.
        if (depth >= maxDepth) return std::nullopt;
        const QJsonArray array = value.toArray();
        Array items;
        items.reserve(array.size());
        for (const QJsonValue& item : array) {
            auto converted = fromQJsonValue(item, depth + 1);
            if (!converted) return std::nullopt;
            items.push_back(std::move(*converted));
        }
        return JSONValue(std::move(items));
    }
    case QJsonValue::Object: {
        if (depth >= maxDepth) return std::nullopt;
        const QJsonObject object = value.toObject();
        Object members;
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto converted = fromQJsonValue(it.value(), depth + 1);
            if (!converted) return std::nullopt;
            members.insert_or_assign(it.key(), std::move(*converted));
        }
        return JSONValue(std::move(members));
    }
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

} // namespace lumivale
