#pragma once

#include "model/CullIssue.h"
#include "model/FlagFilter.h"

#include <QSet>
#include <QString>
#include <optional>

namespace lumivale {

// The grid filter. The default value lets every photo through.
struct PhotoFilter {
    std::optional<QSet<QString>> place; // only these photo ids (a place chosen on the map)
    std::optional<CullIssue> issue;
    FlagFilter flag = FlagFilter::any;
    qint64 minRating = 0;
    bool editedOnly = false;
    std::optional<QString> label; // colour label
    QString text;                 // search words

    bool isDefault() const {
        return !place && !issue && flag == FlagFilter::any && minRating == 0 && !editedOnly && !label && text.isEmpty();
    }
    bool operator==(const PhotoFilter&) const = default;
};

} // namespace lumivale
