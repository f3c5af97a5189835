#include "model/AppModel.h"

#include "catalog/Sidecar.h"
#include "model/SaveScheduler.h"
#include "model/Settings.h"

namespace lumivale {

namespace {

const EditRecipe& defaultRecipe() {
    static const EditRecipe recipe;
    return recipe;
}

} // namespace

const EditRecipe& AppModel::recipe(const QString& id) const {
    const auto found = recipes_.constFind(id);
    return found != recipes_.constEnd() ? *found : defaultRecipe();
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
    if (!selectedID_) return;
    EditRecipe changed = recipe(*selectedID_);
    path.set(changed, value);
    setRecipe(changed, *selectedID_);
}

void AppModel::scheduleSave(const QString& id) {
    unsaved_.insert(id);
    saveScheduler_->start(id);
}

void AppModel::saveNow(const QString& id) {
    if (!unsaved_.contains(id) || !catalog_) return;
    const EditRecipe saved = recipe(id);
    try {
        catalog_->saveRecipe(saved, id);
        unsaved_.remove(id);
        saveFailing_ = false;
        const auto stack = undoStacks_.find(id);
        if (stack != undoStacks_.end()) {
            try {
                catalog_->saveHistoryJSON(stack->storedText(storedHistory), id);
            } catch (...) {
                // The recipe is safe; the history comes back shorter after a restart.
            }
        }
    } catch (const std::exception& e) {
        // While the catalog keeps refusing (locked, read-only), one alert says so; the ids stay unsaved.
        if (!saveFailing_) {
            saveFailing_ = true;
            setErrorMessage(QStringLiteral("An edit couldn't be saved: ") + QString::fromUtf8(e.what()));
        }
    }
    writeSidecar(id, saved);
}

void AppModel::writeSidecar(const QString& id, const EditRecipe& saved) {
    if (!settings_->boolValue(QStringLiteral("writeSidecars")).value_or(false)) return;
    const qsizetype at = indexOf(id);
    // A virtual copy shares its original's file, and so would replace (or remove) the original's sidecar.
    if (at < 0 || photos_[at].isVirtualCopy()) return;
    Sidecar::write(saved, photos_[at].url());
}

void AppModel::flushUnsaved() {
    const QSet<QString> ids = unsaved_;
    if (ids.size() > 1 && catalog_) {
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
            for (const QString& id : ids) writeSidecar(id, recipe(id));
            return;
        } catch (...) {
            // Nothing of it was kept: photo by photo, so that one bad write holds back only its own photo.
        }
    }
    for (const QString& id : ids) saveNow(id);
}

} // namespace lumivale
