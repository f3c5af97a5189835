/*
 * Keeps a photo's undo states in a vector that copies of the stack share until one of them changes
 * it. An entry holds a decoded recipe, a slice of stored text, or both; fromStored() cuts slices
 * mostly without decoding, last() and takeLast() decode from the newest end, and recipes() and
 * states() decode the rest. storedText() joins the slices again and encodes just the entries that
 * have no text. Reads go through entries() and changes through own(), so a change never shows in
 * another copy.
 */
#include "model/HistoryStack.h"

#include "recipe/RecipeJSON.h"

#include <algorithm>

namespace lumivale {

HistoryStack::HistoryStack(const std::vector<EditRecipe>& recipes) {
    own().reserve(recipes.size());
    for (const EditRecipe& recipe : recipes) push(recipe);
}

HistoryStack HistoryStack::fromStored(const QByteArray& json) {
    const RecipeJSON::ListItems items = RecipeJSON::listItems(json);
    HistoryStack stack;
    Entries& entries = stack.own();
    entries.reserve(items.items.size() + 1); // room for the next checkpoint
    for (const auto& [offset, size] : items.items) {
        // Each entry holds the text of the whole list and marks its own element: in "[A,B]" with
        // elements of 7 bytes, A has offset 1 and B offset 9.
        Entry entry{nullptr, items.text, offset, size};
        // A history is stored without versions: a state stored with them is read now, and stored again
        // without them, as it would have been when all states were read at once.
        if (QByteArrayView(items.text).sliced(offset, size).contains("\"snapshots\"")) {
            if (!read(entry)) continue;
            // Null text makes storedText() encode the recipe again; it also replaces the offset
            // and size, which mean nothing until then.
            entry.stored = QByteArray();
        }
        entries.push_back(std::move(entry));
    }
    return stack;
}

bool HistoryStack::read(Entry& entry) {
    if (entry.recipe) return true;
    try {
        // fromRawData borrows the bytes without copying, which holds because entry.stored outlives
        // the decoding. The text is kept afterwards, so an entry that was merely read needs no
        // encoding.
        entry.recipe = std::make_shared<const EditRecipe>(RecipeJSON::decodeListItem(
            QByteArray::fromRawData(entry.stored.constData() + entry.offset, entry.size)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const HistoryStack::Entries& HistoryStack::entries() const {
    static const Entries none;
    return entries_ ? *entries_ : none;
}

// Copying the vector copies pointers to the recipes, not the recipes. A reference taken from
// entries() before this call may still point at the shared vector, so fetch it again afterwards.
HistoryStack::Entries& HistoryStack::own() {
    // Only the thread that owns this stack makes copies of it, so a count of one cannot grow meanwhile.
    if (!entries_) entries_ = std::make_shared<Entries>();
    else if (entries_.use_count() > 1) entries_ = std::make_shared<Entries>(*entries_);
    return *entries_;
}

std::shared_ptr<const EditRecipe> HistoryStack::last() {
    while (!empty()) {
        // A newest state that is already decoded returns before own(), so looking at it copies no
        // shared vector.
        if (const Entry& back = entries().back(); back.recipe) return back.recipe;
        Entries& entries = own();
        if (read(entries.back())) return entries.back().recipe;
        entries.pop_back();
    }
    return nullptr;
}

std::optional<EditRecipe> HistoryStack::takeLast() {
    // Besides testing for a state, last() decodes the newest entry, so its recipe can be
    // dereferenced below.
    if (!last()) return std::nullopt;
    Entries& entries = own();
    std::optional<EditRecipe> taken = *entries.back().recipe;
    entries.pop_back();
    return taken;
}

void HistoryStack::push(const EditRecipe& recipe) { push(std::make_shared<const EditRecipe>(recipe)); }

void HistoryStack::push(std::shared_ptr<const EditRecipe> state) {
    // The state must not be null: with no stored text either, nothing could be decoded or encoded
    // later.
    own().push_back({std::move(state), QByteArray(), 0, 0});
}

void HistoryStack::dropOldest() {
    if (empty()) return;
    Entries& entries = own();
    entries.erase(entries.begin());
}

void HistoryStack::dropUnreadable() {
    // Checked first so that own() copies a shared vector only when something is still to be
    // decoded.
    if (std::all_of(entries().begin(), entries().end(), [](const Entry& entry) { return bool(entry.recipe); })) return;
    std::erase_if(own(), [](Entry& entry) { return !read(entry); });
}

std::vector<EditRecipe> HistoryStack::recipes() {
    dropUnreadable();
    std::vector<EditRecipe> recipes;
    recipes.reserve(size());
    for (const Entry& entry : entries()) recipes.push_back(*entry.recipe);
    return recipes;
}

std::vector<std::shared_ptr<const EditRecipe>> HistoryStack::states() {
    dropUnreadable();
    std::vector<std::shared_ptr<const EditRecipe>> states;
    states.reserve(size());
    for (const Entry& entry : entries()) states.push_back(entry.recipe);
    return states;
}

std::optional<QByteArray> HistoryStack::storedText(size_t limit) {
    const size_t keep = std::min(limit, size());
    if (keep == 0) return std::nullopt;
    // With 5 states and a limit of 3, first is 2: the two oldest are left out of the text but stay
    // in the stack.
    const size_t first = size() - keep;
    if (std::any_of(entries().begin() + qsizetype(first), entries().end(),
                    [](const Entry& entry) { return entry.stored.isNull(); })) {
        Entries& entries = own();
        for (size_t i = first; i < entries.size(); ++i) {
            Entry& entry = entries[i];
            if (!entry.stored.isNull()) continue;
            // An entry without text has a recipe, either pushed or decoded in fromStored().
            entry.stored = RecipeJSON::listItemText(*entry.recipe);
            entry.offset = 0;
            entry.size = entry.stored.size();
        }
    }
    const Entries& entries = this->entries();
    // Two brackets and keep - 1 commas: three states need 4 bytes besides their own text.
    qsizetype size = 2 + qsizetype(keep) - 1;
    for (size_t i = first; i < entries.size(); ++i) size += entries[i].size;
    // listText's compact form: the elements between brackets, apart by commas only.
    QByteArray text;
    text.reserve(size);
    text.append('[');
    for (size_t i = first; i < entries.size(); ++i) {
        if (i > first) text.append(',');
        text.append(entries[i].stored.constData() + entries[i].offset, entries[i].size);
    }
    text.append(']');
    return text;
}

} // namespace lumivale
