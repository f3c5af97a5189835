#pragma once

#include <QStringList>

namespace lumivale {

// What one card import did.
struct CardImportResult {
    qint64 copied = 0;  // files that reached the destination, verified and named, in this run
    qint64 skipped = 0; // files not copied because they were already there (failed names not counted)
    QStringList failed; // the source's file name of every failed copy, one entry per copy, in file order
    bool operator==(const CardImportResult&) const = default;
};

} // namespace lumivale
