#pragma once

#include "recipe/EditRecipe.h"

namespace lumivale {

// One Double field of a recipe that a slider binds to: how to read it and how to write it.
struct RecipeKeyPath {
    double (*get)(const EditRecipe& recipe) = nullptr;
    void (*set)(EditRecipe& recipe, double value) = nullptr;
};

} // namespace lumivale
