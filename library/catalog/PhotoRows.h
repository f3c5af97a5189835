#pragma once

#include "catalog/Photo.h"
#include "db/Database.h"

#include <QList>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

namespace lumivale::PhotoRows {

// Photo records of every row a query yields; the query must give the 27 columns of "photo" by name
// (a select of every column). Each non-optional column must hold a value, or DatabaseError is thrown.
// expectedRows, when known, saves growing the list row by row.
QList<Photo> fetch(Database& db, const QString& sql, std::initializer_list<SqlValue> arguments = {},
                   qsizetype expectedRows = 0);

// Every row of the photo table, as fetch gives them for "SELECT * FROM photo" (the same records, in the
// same order, with the same failure). Parts of the table are read at once on db and on the readers, which
// must see what db sees (Database::openSnapshotReaders); without readers db reads them all.
QList<Photo> fetchAll(Database& db, std::span<const std::unique_ptr<Database>> readers);

// The one photo whose path equals path, or none.
std::optional<Photo> fetchByPath(Database& db, const QString& path);

// Inserts the photo as a new row with all its columns; a plain INSERT, so an existing id or path fails.
void insert(Database& db, const Photo& photo);

// Writes every column of the row with the photo's id.
void update(Database& db, const Photo& photo);

} // namespace lumivale::PhotoRows
