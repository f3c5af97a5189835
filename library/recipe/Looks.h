#pragma once

#include "recipe/EditRecipe.h"

#include <QStringList>
#include <optional>

namespace lumivale::Looks {

// The built-in look names in menu order: "Vivid", "Portrait", "Landscape", "Flat", "Warm film",
// "Cool film", "Black and white", "Black and white, strong".
const QStringList& names();

// The look's own recipe, rendered on top of the photo's adjustments; none for an empty name or any text
// that is not exactly one of names(). A new value on every call; safe on any thread.
std::optional<EditRecipe> recipe(const QString& name);

} // namespace lumivale::Looks
