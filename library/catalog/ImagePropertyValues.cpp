/*
 * Looks up one key in a property map and returns its value when the stored type fits, so a caller
 * handles an absent key and a wrongly typed value in the same way. The number readers share one
 * type test, while text and nested maps must match their type exactly: the text "12" is not taken
 * as a number.
 */
#include "catalog/ImagePropertyValues.h"

#include <cmath>

namespace lumivale::ImagePropertyValues {

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> integerValue(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || !isNumber(*it)) return std::nullopt;
    const double value = it->toDouble();
    // Tested as a double first, because NaN, infinity and values beyond 64 bits have no integer
    // form; 9.0e18 lies just below the qint64 limit of about 9.22e18.
    if (!std::isfinite(value) || std::abs(value) > 9.0e18) return std::nullopt;
    return it->toLongLong();
}

std::optional<double> doubleValue(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || !isNumber(*it)) return std::nullopt;
    return it->toDouble();
}

std::optional<QString> textValue(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

std::optional<QVariantMap> dictionary(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return it->toMap();
}

} // namespace lumivale::ImagePropertyValues
