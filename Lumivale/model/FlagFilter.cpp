/*
 * Converts the grid's flag filter to and from text and tests photo flags against it; parsing
 * compares against rawValue, so both directions share one set of strings.
 */
#include "model/FlagFilter.h"

namespace lumivale {

QString rawValue(FlagFilter filter) {
    switch (filter) {
    case FlagFilter::any: return QStringLiteral("All");
    case FlagFilter::picked: return QStringLiteral("Picked");
    case FlagFilter::unflagged: return QStringLiteral("Unflagged");
    case FlagFilter::rejected: return QStringLiteral("Rejected");
    }
    return {};
}

std::optional<FlagFilter> flagFilterFromRaw(const QString& raw) {
    // The match is exact, including case: "Picked" is found, "picked" gives none.
    for (FlagFilter filter : allFlagFilters())
        if (rawValue(filter) == raw) return filter;
    return std::nullopt;
}

QList<FlagFilter> allFlagFilters() {
    return {FlagFilter::any, FlagFilter::picked, FlagFilter::unflagged, FlagFilter::rejected};
}

// An unlisted flag such as 2 passes only any.
bool passes(FlagFilter filter, qint64 flag) {
    switch (filter) {
    case FlagFilter::any: return true;
    case FlagFilter::picked: return flag == 1;
    case FlagFilter::unflagged: return flag == 0;
    case FlagFilter::rejected: return flag == -1;
    }
    return true;
}

} // namespace lumivale
