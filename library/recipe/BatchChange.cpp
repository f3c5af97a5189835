/*
 * Removes photos from a list of recipe states, copies the states out by value, and compares two
 * lists regardless of order. All of it relies on ids and states being parallel, so an id and its
 * state have to move together.
 */
#include "recipe/BatchChange.h"

namespace lumivale {

void RecipeStates::remove(const QSet<QString>& gone) {
    if (gone.isEmpty()) return;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (gone.contains(ids[i])) continue;
        if (kept != i) { // the lists are copied only once a photo goes
            ids[kept] = ids[i];
            // Removing b from a, b, c moves c into slot 1; the resize below then cuts both lists
            // to 2.
            states[size_t(kept)] = std::move(states[size_t(i)]);
        }
        ++kept;
    }
    if (kept == ids.size()) return;
    ids.resize(kept);
    states.resize(size_t(kept));
}

QHash<QString, EditRecipe> recipeValues(const RecipeStates& states) {
    QHash<QString, EditRecipe> values;
    values.reserve(states.size());
    // Each state is dereferenced, so none may be null here.
    for (qsizetype i = 0; i < states.size(); ++i) values.insert(states.ids[i], *states.states[size_t(i)]);
    return values;
}

bool sameStates(const RecipeStates& a, const RecipeStates& b) {
    if (a.size() != b.size()) return false;
    QHash<QString, const EditRecipe*> others;
    others.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) others.insert(b.ids[i], b.states[size_t(i)].get());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto other = others.constFind(a.ids[i]);
        if (other == others.constEnd()) return false;
        const EditRecipe* mine = a.states[size_t(i)].get();
        // Shared states are equal by address, which spares a full recipe comparison.
        if (mine == *other) continue;
        if (!mine || !*other || !(*mine == **other)) return false;
    }
    return true;
}

} // namespace lumivale
