#pragma once

#include "recipe/EditRecipe.h"

#include <QString>

namespace lumivale {

// A saved version of a recipe.
struct Snapshot {
    QString id; // a new UUID when made
    QString name;
    EditRecipe recipe; // the saved state, made without snapshots of its own

    Snapshot();
    // A snapshot with a new id holding the recipe without its snapshots, so snapshots never nest.
    Snapshot(QString name, const EditRecipe& recipe);

    bool operator==(const Snapshot& other) const;
};

} // namespace lumivale
