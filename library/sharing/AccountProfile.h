#pragma once

#include <QString>

namespace lumivale {

// The profile row the album site shows: "display_name" and "share_full_size".
struct AccountProfile {
    QString displayName;
    bool shareFullSize = false;

    bool operator==(const AccountProfile&) const = default;
};

} // namespace lumivale
