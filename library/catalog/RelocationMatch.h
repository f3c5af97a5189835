#pragma once

#include <QtGlobal>

namespace lumivale {

// How well a new folder fits the photos of a missing one, counted before anything is changed.
struct RelocationMatch {
    qint64 found = 0;      // moving photos (not virtual copies) whose file the new folder holds
    qint64 total = 0;      // moving photos, virtual copies not counted
    qint64 existing = 0;   // moving rows whose new path a row that stays already holds
    qint64 conflicts = 0;  // of those, the ones that cannot be merged
    qint64 bothEdited = 0; // moving rows that are edited and meet an edited row

    bool operator==(const RelocationMatch&) const = default;
};

} // namespace lumivale
