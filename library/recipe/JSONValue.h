#pragma once

#include <QJsonValue>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

// Any JSON value, held for the top-level recipe keys this version does not know so that they are written
// back unchanged. Integers are numbers; one made from a 64-bit integer also keeps it exactly, since a
// double cannot hold every integer above 2^53. Arrays and objects are immutable once made and shared
// between copies, so copying a value is cheap and still behaves as a deep copy.
class JSONValue {
public:
    enum class Kind { boolean, number, string, array, object, null };
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;

    // Arrays and objects nested deeper than this are not read from files (the value is dropped), so that
    // hostile files cannot exhaust the stack of the recursive readers, comparisons and destructors.
    static constexpr int maxDepth = 64;

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : kind_(Kind::boolean), bool_(value) {}
    JSONValue(double value) : kind_(Kind::number), number_(value) {}
    JSONValue(int value) : JSONValue(static_cast<long long>(value)) {}
    JSONValue(long value) : JSONValue(static_cast<long long>(value)) {}
    JSONValue(long long value) : kind_(Kind::number), number_(double(value)), integer_(value) {}
    JSONValue(QString value) : kind_(Kind::string), string_(std::move(value)) {}
    JSONValue(const char* value) : JSONValue(QString::fromUtf8(value)) {}
    JSONValue(Array value);
    JSONValue(Object value);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool toBool() const { return bool_; }       // false unless a bool
    double toNumber() const { return number_; } // 0 unless a number
    // The exact integer of a number made from one, else none.
    std::optional<long long> toInteger() const { return integer_; }
    const QString& toString() const { return string_; }
    const Array& toArray() const;   // empty unless an array
    const Object& toObject() const; // empty unless an object

    // Same kind and equal payloads: numbers by floating-point equality (two exact integers by their exact
    // values), strings by sameText, arrays element by element, objects with equal key sets and equal values.
    bool operator==(const JSONValue& other) const;

    // The value of a parsed JSON document: null, bool, number, string, array, object, tried in that order.
    // An integer that a double cannot hold exactly is kept exactly.
    // None for an undefined value or one nested deeper than maxDepth (depth counts the levels above it).
    static std::optional<JSONValue> fromQJsonValue(const QJsonValue& value, int depth = 0);

private:
    Kind kind_ = Kind::null;
    bool bool_ = false;
    double number_ = 0;
    std::optional<long long> integer_;
    QString string_;
    std::shared_ptr<const Array> array_;
    std::shared_ptr<const Object> object_;
};

} // namespace lumivale
