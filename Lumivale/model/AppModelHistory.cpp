#include "model/AppModel.h"

namespace lumivale {

void AppModel::raiseHistoryVersion() {
    ++historyVersion_;
    Q_EMIT historyVersionChanged();
}

void AppModel::loadHistory(const QString& id) {
    if (historyLoaded_.contains(id)) return;
    historyLoaded_.insert(id);
    if (undoStacks_.contains(id) || !catalog_) return; // edits made since launch win over the stored list
    std::vector<EditRecipe> stored = catalog_->loadHistory(id);
    if (!stored.empty()) undoStacks_.insert(id, std::move(stored));
}

void AppModel::pushUndo(const QString& id) {
    // No edit can follow while a relocation runs, or for a photo that left: a checkpoint would only
    // throw away the redo states.
    if (relocating_ || departedIDs_.contains(id)) return;
    loadHistory(id);
    const EditRecipe& current = recipe(id);
    std::vector<EditRecipe>& stack = undoStacks_[id];
    if (stack.empty() || !(stack.back() == current)) stack.push_back(current);
    if (stack.size() > undoLimit) stack.erase(stack.begin());
    redoStacks_[id].clear();
    batchUndo_.clear();
    raiseHistoryVersion();
}

void AppModel::undoEdit() {
    if (relocating_) return;
    if (auto before = batchUndo_.takeUndo()) {
        applyHistoryStep(*before);
        return;
    }
    if (!selectedID_) return;
    const QString id = *selectedID_;
    const auto found = undoStacks_.find(id);
    if (found == undoStacks_.end()) return;
    const EditRecipe current = recipe(id);
    std::vector<EditRecipe>& stack = *found;
    while (!stack.empty()) {
        if (stack.back() == current) { // a checkpoint whose change never came
            stack.pop_back();
            continue;
        }
        const EditRecipe previous = std::move(stack.back());
        stack.pop_back();
        redoStacks_[id].push_back(current);
        batchUndo_.clear();
        raiseHistoryVersion();
        setRecipe(previous, id);
        if (mode_ == Mode::library) refreshThumbnail(id);
        return;
    }
}

void AppModel::redoEdit() {
    if (relocating_) return;
    if (auto after = batchUndo_.takeRedo()) {
        applyHistoryStep(*after);
        return;
    }
    if (!selectedID_) return;
    const QString id = *selectedID_;
    const auto found = redoStacks_.find(id);
    if (found == redoStacks_.end() || found->empty()) return;
    const EditRecipe next = std::move(found->back());
    found->pop_back();
    undoStacks_[id].push_back(recipe(id));
    raiseHistoryVersion();
    setRecipe(next, id);
    if (mode_ == Mode::library) refreshThumbnail(id);
}

void AppModel::applyHistoryStep(const QHash<QString, EditRecipe>& recipes) {
    if (relocating_) return;
    QSet<QString> loaded;
    loaded.reserve(photos_.size());
    for (const Photo& photo : std::as_const(photos_)) loaded.insert(photo.id);
    for (auto it = recipes.constBegin(); it != recipes.constEnd(); ++it) {
        if (!loaded.contains(it.key())) continue;
        setRecipe(it.value(), it.key());
        if (refreshesAtOnce(it.key())) refreshThumbnail(it.key());
    }
    raiseHistoryVersion();
}

bool AppModel::refreshesAtOnce(const QString& id) const {
    // The photo on the edit screen gets its thumbnail when the focus leaves it.
    return !(mode_ == Mode::edit && selectedID_ == id);
}

void AppModel::recordBatch(const QHash<QString, EditRecipe>& before, const QHash<QString, EditRecipe>& after) {
    if (before.isEmpty()) return;
    // A change of the focused photo alone is a step of its own stack.
    if (before.size() == 1 && selectedID_ && before.contains(*selectedID_)) return;
    batchUndo_.record(before, after);
}

QList<AppModel::HistoryEntry> AppModel::historyEntries() {
    if (!selectedID_) return {};
    const QString id = *selectedID_;
    loadHistory(id);
    std::vector<EditRecipe> states;
    const auto stack = undoStacks_.constFind(id);
    if (stack != undoStacks_.constEnd()) {
        states.reserve(stack->size() + 1);
        for (const EditRecipe& state : *stack) states.push_back(state.withoutSnapshots());
    }
    states.push_back(recipe(id).withoutSnapshots());

    QList<HistoryEntry> entries;
    entries.append({QStringLiteral("Opened"), states.front()});
    for (size_t i = 1; i < states.size(); ++i)
        if (!(states[i] == states[i - 1])) entries.append({states[i].changeSummary(states[i - 1]), states[i]});
    return entries;
}

} // namespace lumivale
