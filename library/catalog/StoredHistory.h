#pragma once

#include "recipe/EditRecipe.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lumivale {

class Catalog;
class Database;

// A photo's undo history as the catalog stores it: one row of compact JSON per photo. Encoding is kept apart
// from the write, so that many photos' histories are encoded before (and outside) the write that stores them.
namespace StoredHistory {

// The last `limit` recipes (oldest first) without their snapshots, as one JSON array; none when nothing is
// kept, which deletes the row. Throws RecipeJSONError as EditRecipe::jsonData does.
std::optional<QString> text(const std::vector<EditRecipe>& recipes, int limit);

// Stores the text, or deletes the row when there is none; inside a write the caller holds.
void save(Database& db, const std::optional<QString>& json, const QString& photoID);

// The stored histories of these photos, oldest first, read in one go and decoded in parallel. A photo
// without a history, or whose stored text is no list of recipes, is left out. Throws DatabaseError when the
// catalog cannot be read.
QHash<QString, std::vector<EditRecipe>> loadMany(Catalog& catalog, const QStringList& photoIDs);

} // namespace StoredHistory

} // namespace lumivale
