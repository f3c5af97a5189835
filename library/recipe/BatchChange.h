#pragma once

#include "recipe/EditRecipe.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace lumivale {

// The recipes of several photos, in the order of the change that made them, each shared with whoever else
// holds that state (the photo's own history, the model's current recipes): a change to many photos keeps
// one copy of each state, not one per holder, and no table of its own.
struct RecipeStates {
    QList<QString> ids;
    std::vector<std::shared_ptr<const EditRecipe>> states; // ids[i]'s state

    qsizetype size() const { return ids.size(); }
    bool isEmpty() const { return ids.isEmpty(); }
    void append(const QString& id, std::shared_ptr<const EditRecipe> state) {
        ids.append(id);
        states.push_back(std::move(state));
    }
    // Drops the photos named in gone.
    void remove(const QSet<QString>& gone);
};

// The same recipes as plain values, by photo.
QHash<QString, EditRecipe> recipeValues(const RecipeStates& states);
// Equal photos with equal recipes, in any order (compared by value, not by address).
bool sameStates(const RecipeStates& a, const RecipeStates& b);

// One edit that changed several photos at once: each photo's recipe before and after it. Both hold the same
// photos.
struct BatchChange {
    RecipeStates before;
    RecipeStates after;

    bool operator==(const BatchChange& other) const {
        return sameStates(before, other.before) && sameStates(after, other.after);
    }
};

} // namespace lumivale
