/*
 * Sorts photos by building one key for each, ordering indices by those keys and then filling a new
 * list in that order. Building the keys first means dates and name keys are not worked out again
 * at every comparison. before() applies the same keys and comparison to a single pair, so it
 * agrees with the sorted list when given the same ranks.
 */
#include "model/PhotoSort.h"

#include "catalog/PhotoOrder.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace lumivale::PhotoSort {

namespace {

// The name points into the photo, so a key must not be used once its photo is moved or destroyed.
struct Key {
    qint64 first = 0;  // date, rating or time added
    qint64 second = 0; // the date under rating order
    qint64 rank = 0;
    const QString* name = nullptr;
    std::optional<QCollatorSortKey> nameKey; // name order only
};

Key keyOf(const Photo& photo, SortKey sortKey, const QHash<QString, qint64>& ranks) {
    Key key;
    // A photo without a rank comes after ranked ones that are otherwise equal, or before them in
    // descending order.
    key.rank = ranks.value(photo.id, std::numeric_limits<qint64>::max());
    key.name = &photo.fileName;
    switch (sortKey) {
    case SortKey::captured: key.first = photo.date().toMSecsSinceEpoch(); break;
    case SortKey::name: key.nameKey = PhotoOrder::nameSortKey(photo.fileName); break;
    case SortKey::rating:
        key.first = photo.rating;
        key.second = photo.date().toMSecsSinceEpoch();
        break;
    case SortKey::added: key.first = photo.addedAt.toMSecsSinceEpoch(); break;
    }
    return key;
}

// Ascending order; a total order because ranks differ.
bool less(const Key& a, const Key& b, SortKey sortKey) {
    if (sortKey == SortKey::name) {
        // The name key is set only under name order, so it is dereferenced only here.
        if (const int c = a.nameKey->compare(*b.nameKey)) return c < 0;
    } else {
        if (a.first != b.first) return a.first < b.first;
        // Outside rating order both values are 0, and the file name decides next. Under rating
        // order, two photos of 4 stars go by date and then straight to rank.
        if (a.second != b.second) return a.second < b.second;
        if (sortKey != SortKey::rating)
            if (const int c = PhotoOrder::compareText(*a.name, *b.name)) return c < 0;
    }
    return a.rank < b.rank;
}

} // namespace

void sort(QList<Photo>& photos, SortKey sortKey, bool ascending, const QHash<QString, qint64>& ranks) {
    std::vector<Key> keys;
    keys.reserve(size_t(photos.size()));
    for (const Photo& photo : std::as_const(photos)) keys.push_back(keyOf(photo, sortKey, ranks));
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype l, qsizetype r) {
        // Descending swaps the arguments instead of negating the result, since negation would call
        // equal keys less than each other. The tie-breaks turn round too.
        return ascending ? less(keys[size_t(l)], keys[size_t(r)], sortKey) : less(keys[size_t(r)], keys[size_t(l)], sortKey);
    });
    QList<Photo> sorted;
    sorted.reserve(photos.size());
    // A list shared with another is read, not detached: detaching would copy every photo only to move it.
    if (photos.isDetached())
        for (qsizetype i : order) sorted.append(std::move(photos[i]));
    else
        for (qsizetype i : order) sorted.append(photos.at(i));
    photos = std::move(sorted);
}

// Builds both keys on each call, so use sort() for whole lists.
bool before(const Photo& a, const Photo& b, SortKey sortKey, bool ascending, const QHash<QString, qint64>& ranks) {
    const Key ka = keyOf(a, sortKey, ranks), kb = keyOf(b, sortKey, ranks);
    return ascending ? less(ka, kb, sortKey) : less(kb, ka, sortKey);
}

} // namespace lumivale::PhotoSort
