#pragma once

#include "recipe/EditRecipe.h"

#include <QByteArray>
#include <vector>

// The JSON form of a recipe and its parts; used through EditRecipe's JSON members and by the documents
// that hold lists of recipes. Safe on any thread.
namespace lumivale::RecipeJSON {

// The recipe object as pretty-printed text: every part with all its keys, "points", "look" and
// "snapshots" only when not empty, then the unknown keys, all in ascending key order. Throws
// RecipeJSONError for a number that is not finite or nesting beyond EditRecipe::maxNesting.
QByteArray text(const EditRecipe& recipe);

// The recipe object as a JSON value, read back from its text. Throws as text.
JSONValue encode(const EditRecipe& recipe);

// Compact text of a list of recipes, from recipes[first] on, each without its snapshots. Throws as text.
QByteArray listText(const std::vector<EditRecipe>& recipes, size_t first = 0);

// Reads a recipe object leniently (schemaVersion as stored). Throws RecipeJSONError when the text is not
// JSON or its top level is not an object; anything nested beyond EditRecipe::maxNesting is unreadable.
EditRecipe decode(const QByteArray& bytes);

// Reads a list of recipe objects as decode reads one. Throws RecipeJSONError when the text is not JSON, its
// top level is not an array or an element is not an object.
std::vector<EditRecipe> decodeList(const QByteArray& bytes);

// A list of recipes with each element kept as its text, unread: where each element lies in text, which is
// the given bytes themselves (shared, not copied) unless the reader had to change them. Throws as
// decodeList does when the text's structure is not JSON, its top level is not an array or an element is not
// an object; what lies inside an element is checked only when decodeListItem reads it.
struct ListItems {
    QByteArray text;
    std::vector<std::pair<qsizetype, qsizetype>> items; // offset and size of each element
};
ListItems listItems(const QByteArray& bytes);

// One element of listItems, read as decodeList reads it. Throws RecipeJSONError when it is not JSON.
EditRecipe decodeListItem(const QByteArray& item);

// One element of listText's list: the recipe's compact text without its snapshots. Throws as text.
QByteArray listItemText(const EditRecipe& recipe);

} // namespace lumivale::RecipeJSON
