#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumivale {

// The library's sort order. The raw values are also the labels shown and the stored setting.
enum class SortKey { captured, name, rating, added };

QString rawValue(SortKey key);
std::optional<SortKey> sortKeyFromRaw(const QString& raw);
// Every case, in menu order.
QList<SortKey> allSortKeys();

} // namespace lumivale
