#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <concepts>
#include <optional>
#include <variant>

namespace lumivale {

// One positional argument of a statement: NULL, an integer (booleans as 0 or 1), a double, text, a blob,
// or a point in time (stored as text in the form of DbDate). An absent optional binds NULL.
class SqlValue {
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    SqlValue() = default;
    SqlValue(std::nullopt_t) {}
    template <std::integral T>
    SqlValue(T value) : value_(qint64(value)) {}
    SqlValue(double value) : value_(value) {}
    SqlValue(const QString& value) : value_(value) {}
    SqlValue(const char16_t* value) : value_(QString::fromUtf16(value)) {}
    SqlValue(const char* value) : value_(QString::fromUtf8(value)) {}
    SqlValue(const QByteArray& value) : value_(value) {}
    SqlValue(const QDateTime& value);
    template <typename T>
    SqlValue(const std::optional<T>& value) {
        if (value) *this = SqlValue(*value);
    }

    const Storage& storage() const { return value_; }
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }

private:
    Storage value_;
};

} // namespace lumivale
