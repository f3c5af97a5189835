#include "model/AppModel.h"

#include "catalog/Sidecar.h"
#include "model/SaveScheduler.h"
#include "model/Settings.h"
#include "support/SetUnion.h"

#include <exception>
#include <utility>

namespace lumivale {

namespace {

const EditRecipe& defaultRecipe() { return *AppModel::defaultRecipeState(); }

} // namespace

const std::shared_ptr<const EditRecipe>& AppModel::defaultRecipeState() {
    static const auto state = std::make_shared<const EditRecipe>();
    return state;
}

const EditRecipe& AppModel::recipe(const QString& id) const {
    const auto found = recipes_.constFind(id);
    return found != recipes_.constEnd() ? **found : defaultRecipe();
}

QHash<QString, EditRecipe> AppModel::recipes() const {
    QHash<QString, EditRecipe> values;
    values.reserve(recipes_.size());
    for (auto it = recipes_.constBegin(); it != recipes_.constEnd(); ++it) values.insert(it.key(), **it);
    return values;
}

QHash<QString, EditRecipe> AppModel::recipesOf(const QList<Photo>& photos) const {
    QHash<QString, EditRecipe> values;
    for (const Photo& photo : photos)
        if (const auto found = recipes_.constFind(photo.id); found != recipes_.constEnd()) values.insert(photo.id, **found);
    return values;
}

std::shared_ptr<const EditRecipe> AppModel::recipeState(const QString& id) const {
    const auto found = recipes_.constFind(id);
    return found != recipes_.constEnd() ? *found : defaultRecipeState();
}

EditRecipe AppModel::currentRecipe() const { return selectedID_ ? recipe(*selectedID_) : defaultRecipe(); }

void AppModel::setCurrentRecipe(const EditRecipe& recipe) {
    if (selectedID_) setRecipe(recipe, *selectedID_);
}

bool AppModel::changeRecipe(const std::function<void(EditRecipe&)>& change) {
    if (!selectedID_ || relocating_ || departedIDs_.contains(*selectedID_)) return false;
    const QString id = *selectedID_;
    EditRecipe changed = recipe(id);
    change(changed);
    if (changed == recipe(id)) return false;
    pushUndo(id);
    setRecipe(changed, id);
    return true;
}

void AppModel::setRecipe(const EditRecipe& recipe, const QString& id) {
    // A photo that left the catalog has no row to write to; a relocation rewrites the rows meanwhile.
    if (relocating_ || departedIDs_.contains(id)) return;
    if (this->recipe(id) == recipe) return;
    putRecipe(id, recipe);
    staleThumbs_.insert(id);
    scheduleSave(id);
}

double AppModel::recipeValue(RecipeKeyPath path) const {
    return selectedID_ ? path.get(recipe(*selectedID_)) : path.get(defaultRecipe());
}

void AppModel::setRecipeValue(double value, RecipeKeyPath path) {
    const auto id = gesturePhoto();
    if (!id) return;
    EditRecipe changed = recipe(*id);
    path.set(changed, value);
    setRecipe(changed, *id);
}

void AppModel::scheduleSave(const QString& id) {
    unsaved_.insert(id);
    saveScheduler_->start(id);
}

void AppModel::scheduleSaves(const QSet<QString>& ids) {
    if (ids.size() == 1) return scheduleSave(*ids.begin());
    // One command changed many photos: one wait and one write for all of them, not a wait and a commit
    // each. A photo's own wait started earlier is covered by this one; only a photo still unsaved has one.
    const QSet<QString>& fewer = unsaved_.size() < ids.size() ? unsaved_ : ids;
    const QSet<QString>& more = &fewer == &ids ? unsaved_ : ids;
    for (const QString& id : fewer)
        if (more.contains(id)) saveScheduler_->cancel(id);
    uniteInto(unsaved_, ids);
    uniteInto(batchSaves_, ids);
    saveScheduler_->start(batchSaveKey());
}

void AppModel::saveBatchNow() {
    QSet<QString> ids = std::exchange(batchSaves_, {});
    if (!catalog_) return;
    settleCheckpoints(); // the histories go with the recipes
    if (ids == unsaved_) { // the usual case, and often the same table: no pass that copies it
        unsaved_.clear();
    } else {
        ids.intersect(unsaved_);
        unsaved_ -= ids;
    }
    if (ids.isEmpty()) return;
    struct Save {
        QString id;
        std::shared_ptr<const EditRecipe> recipe; // shared: the recipes in memory are never changed in place
        std::optional<HistoryStack> history;
        std::optional<QString> sidecar;
    };
    auto saves = std::make_shared<std::vector<Save>>();
    saves->reserve(size_t(ids.size()));
    const bool sidecars = writesSidecars();
    for (const QString& id : std::as_const(ids))
        saves->push_back({id, recipeState(id), historyOf(id), sidecars ? sidecarFile(id) : std::nullopt});
    inBackground(
        writerPool_,
        [this, catalog = catalog_, saves, ids] {
            try {
                catalog->db().write([&](Database& db) {
                    for (Save& save : *saves) {
                        Catalog::saveRecipe(db, *save.recipe, save.id);
                        if (!save.history) continue;
                        try {
                            Catalog::saveHistoryJSON(db, save.history->storedText(storedHistory), save.id);
                        } catch (...) {
                            // The recipe is safe; the history comes back shorter after a restart.
                        }
                    }
                });
            } catch (...) {
                QMutexLocker locker(&failedWritesLock_);
                failedWrites_ += ids;
                throw;
            }
            for (const Save& save : *saves)
                if (save.sidecar) Sidecar::write(*save.recipe, *save.sidecar);
            return true;
        },
        [this, ids](const Outcome<bool>& outcome) {
            for (const QString& id : ids) saveWritten(id, outcome.error);
        });
}

void AppModel::saveNow(const QString& id) {
    if (id == batchSaveKey()) return saveBatchNow();
    if (!unsaved_.contains(id) || !catalog_) return;
    unsaved_.remove(id);
    settleCheckpoints();
    // Copies of what is saved: the writer encodes the history while the user goes on editing. One writer
    // thread takes the saves in the order they were asked for, so a photo's later save lands after its earlier.
    inBackground(
        writerPool_,
        [this, catalog = catalog_, saved = recipe(id), history = historyOf(id), id, sidecar = sidecarPath(id)]() mutable {
            try {
                writeSave(*catalog, id, saved, history, sidecar);
            } catch (...) {
                QMutexLocker locker(&failedWritesLock_);
                failedWrites_.insert(id);
                throw;
            }
            return true;
        },
        [this, id](const Outcome<bool>& outcome) { saveWritten(id, outcome.error); });
}

void AppModel::waitForSaves() { writerPool_.waitForDone(); }

void AppModel::writeSave(Catalog& catalog, const QString& id, const EditRecipe& saved,
                         std::optional<HistoryStack>& history, const std::optional<QString>& sidecar) {
    std::exception_ptr failure;
    try {
        catalog.saveRecipe(saved, id);
        if (history) {
            try {
                catalog.saveHistoryJSON(history->storedText(storedHistory), id);
            } catch (...) {
                // The recipe is safe; the history comes back shorter after a restart.
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The sidecar does not depend on the catalog.
    if (sidecar) Sidecar::write(saved, *sidecar);
    if (failure) std::rethrow_exception(failure);
}

void AppModel::saveWritten(const QString& id, const QString& error) {
    bool failedHere = false;
    {
        QMutexLocker locker(&failedWritesLock_);
        failedHere = failedWrites_.remove(id);
    }
    if (error.isEmpty()) saveFailing_ = false;
    else if (failedHere) saveFailed(id, error); // else a flush took it over and wrote it again
}

void AppModel::saveFailed(const QString& id, const QString& error) {
    if (!departedIDs_.contains(id)) unsaved_.insert(id);
    // While the catalog keeps refusing (locked, read-only), one alert says so; the ids stay unsaved.
    if (!saveFailing_) {
        saveFailing_ = true;
        setErrorMessage(QStringLiteral("An edit couldn't be saved: ") + error);
    }
}

std::optional<HistoryStack> AppModel::historyOf(const QString& id) const {
    const auto stack = undoStacks_.constFind(id);
    return stack != undoStacks_.constEnd() ? std::optional(*stack) : std::nullopt;
}

bool AppModel::writesSidecars() const {
    return settings_->boolValue(QStringLiteral("writeSidecars")).value_or(false);
}

std::optional<QString> AppModel::sidecarPath(const QString& id) const {
    return writesSidecars() ? sidecarFile(id) : std::nullopt;
}

std::optional<QString> AppModel::sidecarFile(const QString& id) const {
    const qsizetype at = indexOf(id);
    // A virtual copy shares its original's file, and so would replace (or remove) the original's sidecar.
    if (at < 0 || photos_[at].isVirtualCopy()) return std::nullopt;
    return photos_[at].url();
}

void AppModel::flushUnsaved() {
    // The saves already on their way land first; those that failed are written again here.
    waitForSaves();
    settleCheckpoints();
    {
        QMutexLocker locker(&failedWritesLock_);
        for (const QString& id : std::as_const(failedWrites_))
            if (!departedIDs_.contains(id)) unsaved_.insert(id);
        failedWrites_.clear();
    }
    const QSet<QString> ids = unsaved_;
    if (ids.isEmpty() || !catalog_) return;
    if (ids.size() > 1) {
        // One write for all: a commit per photo would wait for the disk a thousand times.
        try {
            catalog_->db().write([&](Database& db) {
                for (const QString& id : ids) {
                    Catalog::saveRecipe(db, recipe(id), id);
                    // One history's text at a time: the memory of the last is warm for the next.
                    const auto stack = undoStacks_.find(id);
                    if (stack != undoStacks_.end())
                        Catalog::saveHistoryJSON(db, stack->storedText(storedHistory), id);
                }
            });
            unsaved_ -= ids;
            saveFailing_ = false;
            for (const QString& id : ids)
                if (const auto sidecar = sidecarPath(id)) Sidecar::write(recipe(id), *sidecar);
            return;
        } catch (...) {
            // Nothing of it was kept: photo by photo, so that one bad write holds back only its own photo.
        }
    }
    for (const QString& id : ids) {
        unsaved_.remove(id);
        std::optional<HistoryStack> history = historyOf(id);
        const Outcome<bool> outcome = attempt([&] {
            writeSave(*catalog_, id, recipe(id), history, sidecarPath(id));
            return true;
        });
        if (outcome.error.isEmpty()) saveFailing_ = false;
        else saveFailed(id, outcome.error);
    }
}

} // namespace lumivale
