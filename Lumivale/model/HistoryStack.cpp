#include "model/HistoryStack.h"

#include "recipe/RecipeJSON.h"

#include <algorithm>

namespace lumivale {

HistoryStack::HistoryStack(const std::vector<EditRecipe>& recipes) {
    entries_.reserve(recipes.size());
    for (const EditRecipe& recipe : recipes) push(recipe);
}

HistoryStack HistoryStack::fromStored(const QByteArray& json) {
    const RecipeJSON::ListItems items = RecipeJSON::listItems(json);
    HistoryStack stack;
    stack.entries_.reserve(items.items.size() + 1); // room for the next checkpoint
    for (const auto& [offset, size] : items.items) {
        Entry entry{nullptr, items.text, offset, size};
        // A history is stored without versions: a state stored with them is read now, and stored again
        // without them, as it would have been when all states were read at once.
        if (QByteArrayView(items.text).sliced(offset, size).contains("\"snapshots\"")) {
            if (!read(entry)) continue;
            entry.stored = QByteArray();
        }
        stack.entries_.push_back(std::move(entry));
    }
    return stack;
}

bool HistoryStack::read(Entry& entry) {
    if (entry.recipe) return true;
    try {
        entry.recipe = std::make_shared<const EditRecipe>(RecipeJSON::decodeListItem(
            QByteArray::fromRawData(entry.stored.constData() + entry.offset, entry.size)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const EditRecipe* HistoryStack::last() {
    while (!entries_.empty()) {
        if (read(entries_.back())) return entries_.back().recipe.get();
        entries_.pop_back();
    }
    return nullptr;
}

std::optional<EditRecipe> HistoryStack::takeLast() {
    if (!last()) return std::nullopt;
    std::optional<EditRecipe> taken = *entries_.back().recipe;
    entries_.pop_back();
    return taken;
}

void HistoryStack::push(const EditRecipe& recipe) {
    entries_.push_back({std::make_shared<const EditRecipe>(recipe), QByteArray(), 0, 0});
}

void HistoryStack::push(std::shared_ptr<const EditRecipe> state) {
    entries_.push_back({std::move(state), QByteArray(), 0, 0});
}

void HistoryStack::dropOldest() {
    if (!entries_.empty()) entries_.erase(entries_.begin());
}

void HistoryStack::dropUnreadable() {
    std::erase_if(entries_, [](Entry& entry) { return !read(entry); });
}

std::vector<EditRecipe> HistoryStack::recipes() {
    dropUnreadable();
    std::vector<EditRecipe> recipes;
    recipes.reserve(entries_.size());
    for (const Entry& entry : entries_) recipes.push_back(*entry.recipe);
    return recipes;
}

std::vector<std::shared_ptr<const EditRecipe>> HistoryStack::states() {
    dropUnreadable();
    std::vector<std::shared_ptr<const EditRecipe>> states;
    states.reserve(entries_.size());
    for (const Entry& entry : entries_) states.push_back(entry.recipe);
    return states;
}

std::optional<QByteArray> HistoryStack::storedText(size_t limit) {
    const size_t keep = std::min(limit, entries_.size());
    if (keep == 0) return std::nullopt;
    const size_t first = entries_.size() - keep;
    qsizetype size = 2 + qsizetype(keep) - 1;
    for (size_t i = first; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (entry.stored.isNull()) {
            entry.stored = RecipeJSON::listItemText(*entry.recipe);
            entry.offset = 0;
            entry.size = entry.stored.size();
        }
        size += entry.size;
    }
    // listText's compact form: the elements between brackets, apart by commas only.
    QByteArray text;
    text.reserve(size);
    text.append('[');
    for (size_t i = first; i < entries_.size(); ++i) {
        if (i > first) text.append(',');
        text.append(entries_[i].stored.constData() + entries_[i].offset, entries_[i].size);
    }
    text.append(']');
    return text;
}

} // namespace lumivale
