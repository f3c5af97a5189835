#pragma once

#include "recipe/EditRecipe.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

// A photo's undo states, oldest first. States read from the catalog stay as their stored text until one is
// needed and are stored again as that same text, so a paste to a thousand photos reads only each one's
// newest state, and the flush after it encodes only the states added since. A stored state that turns out
// unreadable when it is needed is dropped; the others stay.
class HistoryStack {
public:
    HistoryStack() = default;
    explicit HistoryStack(const std::vector<EditRecipe>& recipes);
    // The states of a stored history (the text the catalog keeps). Throws RecipeJSONError as
    // RecipeJSON::listItems does.
    static HistoryStack fromStored(const QByteArray& json);

    bool empty() const { return entries().empty(); }
    size_t size() const { return entries().size(); }

    // The newest state, or null when none is left; unreadable ones on the way are dropped.
    std::shared_ptr<const EditRecipe> last();
    // Removes and gives the newest state, or none when none is left; unreadable ones on the way are dropped.
    std::optional<EditRecipe> takeLast();
    void push(const EditRecipe& recipe);
    // Pushes a state shared with its other holders (the photo's current recipe, a multi-photo step).
    void push(std::shared_ptr<const EditRecipe> state);
    void dropOldest();
    // Every state, oldest first, after dropping the unreadable ones.
    std::vector<EditRecipe> recipes();
    // Every state, oldest first, after dropping the unreadable ones; shared, not copied. A state keeps its
    // address while it is in the stack, so the address names it.
    std::vector<std::shared_ptr<const EditRecipe>> states();

    // The newest `limit` states as the catalog stores a history (RecipeJSON::listText's form); none when no
    // state is kept. A state is encoded once. Throws RecipeJSONError as RecipeJSON::listItemText does.
    std::optional<QByteArray> storedText(size_t limit);

private:
    // Small, as a stack grows by copying them.
    struct Entry {
        std::shared_ptr<const EditRecipe> recipe; // none until read
        QByteArray stored;                        // holds the state's stored text; null until encoded
        qsizetype offset = 0;
        qsizetype size = 0;
    };

    using Entries = std::vector<Entry>;

    static bool read(Entry& entry);
    void dropUnreadable();
    const Entries& entries() const;
    // The entries to change, copied first while another copy of the stack holds them too.
    Entries& own();

    // Shared by copies of the stack: a save takes its copy along to the writer without copying every state
    // on the UI thread. None when empty.
    std::shared_ptr<Entries> entries_;
};

} // namespace lumivale
