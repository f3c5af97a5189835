#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// Typed look-ups in the property maps of readImageProperties: a value of the wrong kind counts as missing.
namespace lumivale::ImagePropertyValues {

bool isNumber(const QVariant& value);
std::optional<qint64> integerValue(const QVariantMap& map, const QString& key);
std::optional<double> doubleValue(const QVariantMap& map, const QString& key);
std::optional<QString> textValue(const QVariantMap& map, const QString& key);
std::optional<QVariantMap> dictionary(const QVariantMap& map, const QString& key);

} // namespace lumivale::ImagePropertyValues
