#pragma once

#include "catalog/Photo.h"

#include <QList>

namespace lumivale::PhotoOrder {

// Compares texts by the Unicode scalar values of their canonical (NFC) forms, without locale.
int compareText(const QString& a, const QString& b);

// Ascending by date (capture date, else modification time), then file name; stable for ties. The order
// of loaded photo lists.
void sortByDateAndName(QList<Photo>& photos);

// Ascending by date, file name, then path: a total order, as a scan returns its photos.
void sortByDateNameAndPath(QList<Photo>& photos);

} // namespace lumivale::PhotoOrder
