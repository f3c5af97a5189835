/*
 * Gives each snapshot a fresh id and strips nested snapshots; equality includes the id, so two new
 * snapshots of one recipe differ.
 */
#include "recipe/Snapshot.h"

#include "recipe/TextCompare.h"
#include "support/Uuid.h"

namespace lumivale {

Snapshot::Snapshot() : id(newUuid()) {}

Snapshot::Snapshot(QString snapshotName, const EditRecipe& saved)
    : id(newUuid()), name(std::move(snapshotName)), recipe(saved.withoutSnapshots()) {}

bool Snapshot::operator==(const Snapshot& o) const {
    return sameText(id, o.id) && sameText(name, o.name) && recipe == o.recipe;
}

} // namespace lumivale
