#pragma once

#include "catalog/Photo.h"
#include "recipe/EditRecipe.h"

#include <QHash>
#include <QList>

namespace lumivale {

// Photos in their display order, with the stored recipe of each one that has a readable recipe row.
struct PhotosAndRecipes {
    QList<Photo> photos;
    QHash<QString, EditRecipe> recipes; // by photo id
};

} // namespace lumivale
