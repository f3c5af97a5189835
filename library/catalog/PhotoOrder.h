#pragma once

#include "catalog/Photo.h"

#include <QCollatorSortKey>
#include <QList>

namespace lumivale::PhotoOrder {

// Compares texts by the Unicode scalar values of their canonical (NFC) forms, without locale.
int compareText(const QString& a, const QString& b);

// The file browser's name order: letter case ignored, digit runs compared by their value (IMG_9 before
// IMG_10), in the user's locale. Names that compare equal here may still differ as texts.
int compareNames(const QString& a, const QString& b);
// A key that compares as compareNames does; cheaper than comparing the names when sorting many of them.
// Safe on any thread (each thread has its own collator).
QCollatorSortKey nameSortKey(const QString& name);

// Ascending by date (capture date, else modification time), then file name; stable for ties. The order
// of loaded photo lists.
void sortByDateAndName(QList<Photo>& photos);

// Ascending by date, file name, then path: a total order, as a scan returns its photos.
void sortByDateNameAndPath(QList<Photo>& photos);

} // namespace lumivale::PhotoOrder
