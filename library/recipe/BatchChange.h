#pragma once

#include "recipe/EditRecipe.h"

#include <QHash>
#include <QString>
#include <memory>

namespace lumivale {

// Recipes by photo id, each one shared with whoever else holds that state (the photo's own history, the
// model's current recipes): a change to many photos keeps one copy of each state, not one per holder.
using RecipeStates = QHash<QString, std::shared_ptr<const EditRecipe>>;

// The same recipes as plain values.
QHash<QString, EditRecipe> recipeValues(const RecipeStates& states);
// Equal ids with equal recipes (compared by value, not by address).
bool sameStates(const RecipeStates& a, const RecipeStates& b);

// One edit that changed several photos at once: each photo's recipe before and after it. Both maps hold
// the same ids.
struct BatchChange {
    RecipeStates before;
    RecipeStates after;

    bool operator==(const BatchChange& other) const {
        return sameStates(before, other.before) && sameStates(after, other.after);
    }
};

} // namespace lumivale
