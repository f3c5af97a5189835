#pragma once

#include "recipe/EditRecipe.h"

#include <QString>
#include <optional>

namespace lumivale::Sidecar {

// Sidecars larger than this are not read: no recipe comes near it, and the file is untrusted.
inline constexpr qint64 maxFileSize = 64 * 1024 * 1024;

// The JSON sidecar beside a photo: its path followed by ".lumivale.json".
QString url(const QString& photoPath);

// The recipe kept in the photo's JSON sidecar (schemaVersion at least 1), or none when the file is
// missing, unreadable, too large or holds no recipe. Safe on any thread.
std::optional<EditRecipe> read(const QString& photoPath);

// Keeps the photo's JSON sidecar in step with recipe: writes the recipe's JSON form (replacing the file
// atomically, so a reader or a crash never meets half a file), or removes the sidecar when the recipe is
// the untouched default. Best effort: a recipe that cannot be written, or a failed write or removal,
// leaves whatever was there and is not reported. Safe on any thread.
void write(const EditRecipe& recipe, const QString& photoPath);

} // namespace lumivale::Sidecar
