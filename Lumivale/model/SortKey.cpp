/*
 * Converts sort keys to their texts and back. The reverse lookup searches allSortKeys() for an
 * exact match, so a new key needs both a text in rawValue() and a place in that list.
 */
#include "model/SortKey.h"

namespace lumivale {

QString rawValue(SortKey key) {
    switch (key) {
    case SortKey::captured: return QStringLiteral("Capture time");
    case SortKey::name: return QStringLiteral("File name");
    case SortKey::rating: return QStringLiteral("Rating");
    case SortKey::added: return QStringLiteral("Date added");
    }
    return {};
}

std::optional<SortKey> sortKeyFromRaw(const QString& raw) {
    for (SortKey key : allSortKeys())
        if (rawValue(key) == raw) return key;
    return std::nullopt;
}

QList<SortKey> allSortKeys() { return {SortKey::captured, SortKey::name, SortKey::rating, SortKey::added}; }

} // namespace lumivale
