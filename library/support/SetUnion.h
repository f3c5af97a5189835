#pragma once

#include <QSet>

#include <utility>

namespace lumivale {

// Adds from's members to into, hashing the members of the smaller of the two only: a smaller into is added
// to a copy of from, and an empty one takes from as it is (shared, no pass over its members).
template <class T>
void uniteInto(QSet<T>& into, const QSet<T>& from) {
    if (into.size() < from.size()) {
        // The few go into a copy of the many: copying a table hashes nothing.
        QSet<T> united = from;
        if (!into.isEmpty()) united.unite(into);
        into = std::move(united);
        return;
    }
    into.unite(from);
}

} // namespace lumivale
