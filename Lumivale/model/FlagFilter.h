#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumivale {

// The grid's flag filter; the raw values are also the labels.
enum class FlagFilter { any, picked, unflagged, rejected };

QString rawValue(FlagFilter filter);
std::optional<FlagFilter> flagFilterFromRaw(const QString& raw);
QList<FlagFilter> allFlagFilters();
// True when a photo with this flag (1 picked, 0 none, -1 rejected) passes.
bool passes(FlagFilter filter, qint64 flag);

} // namespace lumivale
