#include "recipe/BatchUndo.h"

namespace lumivale {

namespace {

void pruneChange(std::optional<BatchChange>& change, const QSet<QString>& ids) {
    if (!change) return;
    for (const QString& id : ids) {
        change->before.remove(id);
        change->after.remove(id);
    }
    if (change->before.isEmpty()) change.reset();
}

} // namespace

void BatchUndo::record(const RecipeStates& before, const RecipeStates& after) {
    if (before.isEmpty())
        undoable.reset();
    else
        undoable = BatchChange{before, after};
    redoable.reset();
}

std::optional<RecipeStates> BatchUndo::takeUndo() {
    if (!undoable) return std::nullopt;
    redoable = std::move(undoable);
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
