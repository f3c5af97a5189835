#include "recipe/BatchChange.h"

namespace lumivale {

QHash<QString, EditRecipe> recipeValues(const RecipeStates& states) {
    QHash<QString, EditRecipe> values;
    values.reserve(states.size());
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) values.insert(it.key(), *it.value());
    return values;
}

bool sameStates(const RecipeStates& a, const RecipeStates& b) {
    if (a.size() != b.size()) return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd()) return false;
        if (it.value() == other.value()) continue;
        if (!it.value() || !other.value() || !(*it.value() == *other.value())) return false;
    }
    return true;
}

} // namespace lumivale
