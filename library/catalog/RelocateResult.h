#pragma once

#include <QtGlobal>

namespace lumivale {

// What a folder relocation did.
struct RelocateResult {
    qint64 moved = 0;        // rows whose path and folder were rewritten, virtual copies included
    qint64 merged = 0;       // moving rows that met a row already at their new path (each pair once)
    qint64 notFound = 0;     // moved photos (not virtual copies) with no file at their new path
    qint64 roots = 0;        // library roots re-pointed
    qint64 keptAsCopies = 0; // rows at a new path that became virtual copies because both sides were edited

    bool operator==(const RelocateResult&) const = default;
};

} // namespace lumivale
