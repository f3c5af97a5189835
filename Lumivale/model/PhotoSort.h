#pragma once

#include "catalog/Photo.h"
#include "model/SortKey.h"

#include <QHash>
#include <QList>

namespace lumivale::PhotoSort {

// Sorts photos by key. Photos that tie on every compared field keep their rank order (the order they were
// loaded in; a photo without a rank goes last). Descending is the ascending order reversed, ties included,
// and since the ranks never change, sorting an unchanged list again never reorders it.
void sort(QList<Photo>& photos, SortKey key, bool ascending, const QHash<QString, qint64>& ranks);

// Whether a goes before b in that order.
bool before(const Photo& a, const Photo& b, SortKey key, bool ascending, const QHash<QString, qint64>& ranks);

} // namespace lumivale::PhotoSort
