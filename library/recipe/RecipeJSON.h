#pragma once

#include "recipe/EditRecipe.h"

#include <QJsonValue>

// The JSON form of a recipe and its parts; used through EditRecipe's JSON members.
namespace lumivale::RecipeJSON {

// The recipe object: every part with all its keys, "points", "look" and "snapshots" only when not empty,
// then the unknown keys. depth is the nesting of the recipe (0 for a top-level recipe).
// Throws RecipeJSONError when the nesting goes beyond EditRecipe::maxNesting.
JSONValue encode(const EditRecipe& recipe, int depth = 0);

// Reads a recipe object leniently (schemaVersion as stored). Throws RecipeJSONError when the value is not
// an object; anything nested beyond EditRecipe::maxNesting is unreadable.
EditRecipe decode(const QJsonValue& value, int depth = 0);

} // namespace lumivale::RecipeJSON
