#pragma once

#include "db/Database.h"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace lumivale::TableParts {

// A run of a table's rows by rowid, both ends included. A table is stepped in rowid order, so its runs, read
// at once on connections that see the same state and put one after the other, give the rows of one
// statement over the whole table in its order.
struct Part {
    qint64 first = 0;
    qint64 last = 0;
};

// Runs of equal width covering the rowids first..last (first <= last), to be read on that many connections:
// several runs each, so that a connection whose runs hold fewer rows (gaps in the rowids) takes more.
std::vector<Part> covering(qint64 first, qint64 last, size_t connections);

// Calls work(connection, index) once for every index below count and returns when all calls have: each
// connection is used on one thread at a time and takes the next index in turn, so a connection whose runs
// hold fewer rows takes more of them. Work must not throw.
void forEach(std::span<Database* const> connections, size_t count,
             const std::function<void(Database&, size_t)>& work);

} // namespace lumivale::TableParts
