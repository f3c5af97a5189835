#pragma once

#include "recipe/EditRecipe.h"

#include <QHash>
#include <QString>

namespace lumivale {

// One edit that changed several photos at once: each photo's recipe before and after it. Both maps hold
// the same ids.
struct BatchChange {
    QHash<QString, EditRecipe> before;
    QHash<QString, EditRecipe> after;

    bool operator==(const BatchChange&) const = default;
};

} // namespace lumivale
