#pragma once

#include <QString>

namespace lumivale {

// What the user chose for one album.
struct ShareOptions {
    QString title;
    QString by;
    bool includeFullSize = false;
};

// One progress report of a publishing.
struct ShareProgress {
    int done = 0;
    int total = 0;
    QString stage;

    bool operator==(const ShareProgress&) const = default;
};

} // namespace lumivale
