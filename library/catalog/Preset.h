#pragma once

#include "recipe/EditRecipe.h"
#include "recipe/RecipePart.h"

#include <QString>
#include <optional>

namespace lumivale {

// A named recipe that is applied to photos, whole or only some of its recipe parts.
struct Preset {
    QString name;        // for a user preset, its file name without ".json"
    EditRecipe recipe;   // the settings it carries
    bool builtIn = false;
    std::optional<RecipeParts> parts; // the parts it applies; none means all ten

    // "builtin:" or "user:" followed by the name, so a user preset may share a built-in preset's name.
    QString id() const;

    // True when applying the preset to recipe would change nothing in it. A preset whose parts are empty,
    // or whose chosen parts its own recipe leaves at their defaults, matches nothing.
    bool matches(const EditRecipe& recipe) const;

    // recipe with the preset's parts taken from the preset's recipe.
    EditRecipe apply(const EditRecipe& recipe) const;

    bool operator==(const Preset&) const = default;
};

} // namespace lumivale
