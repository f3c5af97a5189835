/*
 * Keeps one batch change that moves between an undo side and a redo side as it is taken, while
 * recording a new change empties the redo side.
 */
#include "recipe/BatchUndo.h"

#include <utility>

namespace lumivale {

namespace {

void pruneChange(std::optional<BatchChange>& change, const QSet<QString>& ids) {
    if (!change) return;
    change->before.remove(ids);
    change->after.remove(ids);
    // Testing before is enough, since both halves hold the same photos.
    if (change->before.isEmpty()) change.reset();
}

} // namespace

void BatchUndo::record(RecipeStates before, RecipeStates after) {
    if (before.isEmpty())
        undoable.reset();
    else
        undoable = BatchChange{std::move(before), std::move(after)};
    redoable.reset();
}

std::optional<RecipeStates> BatchUndo::takeUndo() {
    if (!undoable) return std::nullopt;
    redoable = std::move(undoable);
    // A moved-from optional still counts as holding a value, so it has to be reset explicitly.
    undoable.reset();
    return redoable->before;
}

std::optional<RecipeStates> BatchUndo::takeRedo() {
    if (!redoable) return std::nullopt;
    undoable = std::move(redoable);
    redoable.reset();
    return undoable->after;
}

void BatchUndo::clear() {
    undoable.reset();
    redoable.reset();
}

void BatchUndo::prune(const QSet<QString>& ids) {
    pruneChange(undoable, ids);
    pruneChange(redoable, ids);
}

} // namespace lumivale
