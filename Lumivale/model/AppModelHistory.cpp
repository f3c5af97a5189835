#include "model/AppModel.h"

#include "support/SetUnion.h"

#include <algorithm>

namespace lumivale {

void AppModel::raiseHistoryVersion() {
    ++historyVersion_;
    Q_EMIT historyVersionChanged();
}

void AppModel::loadHistory(const QString& id) {
    if (historyLoaded_.contains(id)) return;
    historyLoaded_.insert(id);
    if (undoStacks_.contains(id) || !catalog_) return; // edits made since launch win over the stored list
    try {
        // Kept as text: a paste needs only the newest state, an undo the next one.
        const std::optional<QByteArray> json = catalog_->loadHistoryJSON(id);
        if (!json) return;
        HistoryStack stored = HistoryStack::fromStored(*json);
        if (!stored.empty()) undoStacks_.insert(id, std::move(stored));
    } catch (const std::exception&) {
        // An unreadable history reads as none.
    }
}

void AppModel::loadHistories(const QList<QString>& ids) {
    QSet<QString> wanted;
    wanted.reserve(ids.size());
    for (const QString& id : ids)
        if (!historyLoaded_.contains(id)) wanted.insert(id);
    if (wanted.size() < 2) {
        for (const QString& id : std::as_const(wanted)) loadHistory(id);
        return;
    }
    uniteInto(historyLoaded_, wanted);
    if (!catalog_) return;
    QHash<QString, QByteArray> stored;
    try {
        stored = catalog_->loadHistoriesJSON(wanted);
    } catch (const std::exception&) {
        return; // unreadable histories read as none
    }
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (undoStacks_.contains(it.key())) continue; // edits made since launch win over the stored list
        try {
            HistoryStack history = HistoryStack::fromStored(it.value());
            if (!history.empty()) undoStacks_.insert(it.key(), std::move(history));
        } catch (const std::exception&) {
        }
    }
}

void AppModel::pushUndo(const QString& id) {
    RecipeStates current;
    current.append(id, recipeState(id));
    pushUndos(std::move(current));
}

void AppModel::pushUndos(RecipeStates current) {
    // No edit can follow while a relocation runs, or for a photo that left: a checkpoint would only
    // throw away the redo states.
    if (relocating_) return;
    if (std::all_of(current.ids.cbegin(), current.ids.cend(), [&](const QString& id) { return departedIDs_.contains(id); }))
        return;
    settleCheckpoints();
    loadHistories(current.ids);
    checkpoints_ = std::move(current);
    checkpointsAt_ = 0;
    // A change to many photos puts its checkpoints on their stacks a part per turn of the event loop, so that
    // the change itself stays one short pass; whatever reads or changes a stack settles them first.
    if (checkpoints_.size() <= resultSlice_) {
        settleCheckpoints();
    } else if (!checkpointsRunning_) {
        checkpointsRunning_ = true;
        ++pendingWork_;
        QMetaObject::invokeMethod(this, &AppModel::nextCheckpoints, Qt::QueuedConnection);
    }
    batchUndo_.clear();
    raiseHistoryVersion();
}

void AppModel::nextCheckpoints() {
    pushCheckpoints(resultSlice_);
    if (checkpointsAt_ < checkpoints_.size()) {
        QMetaObject::invokeMethod(this, &AppModel::nextCheckpoints, Qt::QueuedConnection);
        return;
    }
    checkpointsRunning_ = false;
    workCameBack();
}

void AppModel::settleCheckpoints() { pushCheckpoints(checkpoints_.size()); }

void AppModel::pushCheckpoints(qsizetype count) {
    const qsizetype end = std::min(checkpoints_.size(), checkpointsAt_ + count);
    // The last comparison of a stack's newest state with the current one: after a change to many photos
    // they are mostly the same two states, compared once. The held state keeps its address from being reused.
    struct Compared {
        std::shared_ptr<const EditRecipe> last;
        const EditRecipe* current = nullptr;
        bool same = false;
    } compared;
    for (qsizetype i = checkpointsAt_; i < end; ++i) {
        const QString& id = checkpoints_.ids[i];
        if (departedIDs_.contains(id)) continue;
        const std::shared_ptr<const EditRecipe>& state = checkpoints_.states[size_t(i)];
        HistoryStack& stack = undoStacks_[id];
        std::shared_ptr<const EditRecipe> last = stack.last();
        if (last && last != state && (last != compared.last || state.get() != compared.current))
            compared = {last, state.get(), *last == *state};
        if (!last || (last != state && !compared.same)) stack.push(state);
        if (stack.size() > undoLimit) stack.dropOldest();
        if (!redoStacks_.isEmpty())
            if (const auto redo = redoStacks_.find(id); redo != redoStacks_.end()) redo->clear();
    }
    checkpointsAt_ = end;
    if (checkpointsAt_ == checkpoints_.size()) {
        checkpoints_ = {};
        checkpointsAt_ = 0;
    }
}

void AppModel::beginGesture() {
    gestureOpen_ = true;
    gestureLost_ = false;
    if (selectedID_) pushUndo(*selectedID_);
}

void AppModel::endGesture() { Q_EMIT gestureEnded(); }

std::optional<QString> AppModel::gesturePhoto() const {
    return gestureLost_ ? std::nullopt : selectedID_;
}

void AppModel::undoEdit() {
    if (relocating_) return;
    settleCheckpoints();
    if (auto before = batchUndo_.takeUndo()) {
        applyHistoryStates(*before);
        return;
    }
    if (!selectedID_) return;
    const QString id = *selectedID_;
    const auto found = undoStacks_.find(id);
    if (found == undoStacks_.end()) return;
    const EditRecipe current = recipe(id);
    HistoryStack& stack = *found;
    while (const std::optional<EditRecipe> previous = stack.takeLast()) {
        if (*previous == current) continue; // a checkpoint whose change never came
        redoStacks_[id].push_back(current);
        batchUndo_.clear();
        raiseHistoryVersion();
        setRecipe(*previous, id);
        if (mode_ == Mode::library) refreshThumbnail(id);
        return;
    }
}

void AppModel::redoEdit() {
    if (relocating_) return;
    settleCheckpoints();
    if (auto after = batchUndo_.takeRedo()) {
        applyHistoryStates(*after);
        return;
    }
    if (!selectedID_) return;
    const QString id = *selectedID_;
    const auto found = redoStacks_.find(id);
    if (found == redoStacks_.end() || found->empty()) return;
    const EditRecipe next = std::move(found->back());
    found->pop_back();
    undoStacks_[id].push(recipe(id));
    raiseHistoryVersion();
    setRecipe(next, id);
    if (mode_ == Mode::library) refreshThumbnail(id);
}

void AppModel::applyHistoryStep(const QHash<QString, EditRecipe>& recipes) {
    RecipeStates states;
    states.ids.reserve(recipes.size());
    states.states.reserve(size_t(recipes.size()));
    for (auto it = recipes.constBegin(); it != recipes.constEnd(); ++it)
        states.append(it.key(), std::make_shared<const EditRecipe>(it.value()));
    applyHistoryStates(states);
}

void AppModel::applyHistoryStates(const RecipeStates& recipes) {
    if (relocating_) return;
    // Photos no longer in the list are left out.
    QSet<QString> gone;
    for (const QString& id : recipes.ids)
        if (indexOf(id) < 0) gone.insert(id);
    RecipeStates kept;
    if (!gone.isEmpty()) {
        kept = recipes;
        kept.remove(gone);
    }
    const RecipeStates& loaded = gone.isEmpty() ? recipes : kept;
    putRecipes(loaded);
    QList<QString> refresh = loaded.ids;
    if (selectedID_ && !refreshesAtOnce(*selectedID_)) refresh.removeOne(*selectedID_);
    refreshThumbnails(refresh);
    raiseHistoryVersion();
}

bool AppModel::refreshesAtOnce(const QString& id) const {
    // The photo on the edit screen gets its thumbnail when the focus leaves it.
    return !(mode_ == Mode::edit && selectedID_ == id);
}

void AppModel::recordBatch(RecipeStates before, RecipeStates after) {
    if (before.isEmpty()) return;
    // A change of the focused photo alone is a step of its own stack.
    if (before.size() == 1 && selectedID_ && before.ids.first() == *selectedID_) return;
    batchUndo_.record(std::move(before), std::move(after));
}

QList<AppModel::HistoryEntry> AppModel::historyEntries() {
    if (!selectedID_) return {};
    const QString id = *selectedID_;
    settleCheckpoints();
    loadHistory(id);
    std::vector<std::shared_ptr<const EditRecipe>> states;
    const auto stack = undoStacks_.find(id);
    if (stack != undoStacks_.end()) states = stack->states();
    if (labelledPhoto_ != id) {
        labelledStates_.clear();
        labelledPhoto_ = id;
    }
    const auto plainOf = [](const std::shared_ptr<const EditRecipe>& state) {
        return state->snapshots.empty() ? state : std::make_shared<const EditRecipe>(state->withoutSnapshots());
    };
    // The states come and go at the ends of the stack: the known ones are found in a run.
    std::vector<LabelledState> labelled;
    labelled.reserve(states.size());
    size_t next = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        const std::shared_ptr<const EditRecipe> previous = i > 0 ? states[i - 1] : nullptr;
        auto known = labelledStates_.begin() + qsizetype(std::min(next, labelledStates_.size()));
        if (known == labelledStates_.end() || known->state != states[i])
            known = std::find_if(labelledStates_.begin(), labelledStates_.end(),
                                 [&](const LabelledState& s) { return s.state == states[i]; });
        if (known != labelledStates_.end() && known->previous == previous) {
            labelled.push_back(*known);
            next = size_t(known - labelledStates_.begin()) + 1;
            continue;
        }
        LabelledState state{states[i], previous, plainOf(states[i])};
        if (i > 0) {
            const EditRecipe& before = *labelled.back().plain;
            state.changed = !(*state.plain == before);
            if (state.changed) state.label = state.plain->changeSummary(before);
        }
        labelled.push_back(std::move(state));
    }
    labelledStates_ = std::move(labelled);

    QList<HistoryEntry> entries;
    entries.reserve(qsizetype(labelledStates_.size()) + 1);
    for (const LabelledState& state : labelledStates_) {
        if (entries.isEmpty())
            entries.append({QStringLiteral("Opened"), state.plain});
        else if (state.changed)
            entries.append({state.label, state.plain});
    }
    const auto current = std::make_shared<const EditRecipe>(recipe(id).withoutSnapshots());
    if (labelledStates_.empty())
        entries.append({QStringLiteral("Opened"), current});
    else if (const EditRecipe& last = *labelledStates_.back().plain; !(*current == last))
        entries.append({current->changeSummary(last), current});
    return entries;
}

} // namespace lumivale
