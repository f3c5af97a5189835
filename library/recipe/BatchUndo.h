#pragma once

#include "recipe/BatchChange.h"

#include <QSet>
#include <optional>

namespace lumivale {

// The one-level undo of multi-photo edits: the last such change, ready to be undone, and the last one
// undone, ready to be redone. There is no deeper batch history.
struct BatchUndo {
    std::optional<BatchChange> undoable;
    std::optional<BatchChange> redoable;

    // The change becomes undoable (nothing when before is empty) and nothing is redoable.
    void record(RecipeStates before, RecipeStates after);
    // Moves the undoable change to the redo side and gives its before map; none without one.
    std::optional<RecipeStates> takeUndo();
    // Moves the redoable change to the undo side and gives its after map; none without one.
    std::optional<RecipeStates> takeRedo();
    void clear();
    // Forgets the photos on both sides; a side left without photos is dropped.
    void prune(const QSet<QString>& ids);

    bool operator==(const BatchUndo&) const = default;
};

} // namespace lumivale
