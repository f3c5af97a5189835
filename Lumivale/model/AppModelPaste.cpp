#include "model/AppModel.h"

#include "catalog/PresetStore.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumivale {

void AppModel::setPresets(const QList<Preset>& presets) { assign(presets_, presets, &AppModel::presetsChanged); }

void AppModel::setCopied(const std::optional<EditRecipe>& recipe) { assign(copied_, recipe, &AppModel::copiedChanged); }

void AppModel::copySettings() {
    if (!selectedPhoto()) return;
    setCopied(currentRecipe().presetCopy());
}

EditRecipe AppModel::recipeWithParts(const EditRecipe& target, const std::optional<RecipeParts>& parts,
                                     const EditRecipe& source) {
    return parts ? target.copyParts(*parts, source) : target.applyingAdjustments(source);
}

void AppModel::editPhotos(const QList<Photo>& photos, const std::function<EditRecipe(const EditRecipe&)>& transform) {
    QList<QString> ids;
    ids.reserve(photos.size());
    for (const Photo& photo : photos) ids.append(photo.id);
    editRecipes(ids, transform);
}

void AppModel::editRecipes(const QList<QString>& ids, const std::function<EditRecipe(const EditRecipe&)>& transform) {
    if (relocating_) return;
    // Every recipe first, then one checkpoint step, one store and one notification for all of them. Each
    // state is made once and shared by the photo's recipe, its history and the step that Undo takes back.
    std::vector<std::shared_ptr<const EditRecipe>> olds(size_t(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (!departedIDs_.contains(ids[i])) olds[size_t(i)] = recipeState(ids[i]);
    // The transform is a function of the recipe alone, so photos that share a state (every untouched photo,
    // every photo of an earlier change to many) share its result: each distinct state is transformed once.
    std::unordered_map<const EditRecipe*, size_t> distinctAt;
    std::vector<const EditRecipe*> distinct;
    std::vector<size_t> which(olds.size());
    for (size_t i = 0; i < olds.size(); ++i) {
        if (!olds[i]) continue;
        const auto [at, added] = distinctAt.try_emplace(olds[i].get(), distinct.size());
        if (added) distinct.push_back(olds[i].get());
        which[i] = at->second;
    }
    std::vector<std::shared_ptr<const EditRecipe>> results(distinct.size()); // none: the transform changed nothing
    const auto transformRange = [&](std::pair<size_t, size_t> range) {
        for (size_t k = range.first; k < range.second; ++k) {
            EditRecipe changed = transform(*distinct[k]);
            if (!(changed == *distinct[k])) results[k] = std::make_shared<const EditRecipe>(std::move(changed));
        }
    };
    // Distinct recipes are most of the work (and most of the fresh memory): they are made on all cores.
    constexpr size_t part = 256;
    if (distinct.size() <= part) {
        transformRange({0, distinct.size()});
    } else {
        std::vector<std::pair<size_t, size_t>> ranges;
        for (size_t from = 0; from < distinct.size(); from += part)
            ranges.push_back({from, std::min(distinct.size(), from + part)});
        QtConcurrent::blockingMap(&bulkPool_, ranges, transformRange);
    }
    // A photo named twice is harmless: its second change finds the first one's state in place.
    RecipeStates before, after;
    before.ids.reserve(ids.size());
    before.states.reserve(olds.size());
    after.states.reserve(olds.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (!olds[size_t(i)]) continue;
        const std::shared_ptr<const EditRecipe>& changed = results[which[size_t(i)]];
        if (!changed) continue;
        before.append(ids[i], std::move(olds[size_t(i)]));
        after.states.push_back(changed);
    }
    if (before.isEmpty()) return;
    after.ids = before.ids;
    pushUndos(before);
    putRecipes(after, true);
    QList<QString> refresh = after.ids;
    if (selectedID_ && !refreshesAtOnce(*selectedID_)) refresh.removeOne(*selectedID_);
    refreshThumbnails(refresh);
    recordBatch(std::move(before), std::move(after));
}

void AppModel::applyPartToSelection(const QList<Photo>& photos, const std::optional<RecipeParts>& parts,
                                    const EditRecipe& source) {
    editPhotos(photos, [&](const EditRecipe& old) { return recipeWithParts(old, parts, source); });
}

void AppModel::applyPartsToPhotos(const QList<Photo>& photos, const RecipeParts& parts, const EditRecipe& source) {
    editPhotos(photos, [&](const EditRecipe& old) { return old.copyParts(parts, source); });
}

bool AppModel::canSync() const {
    if (mode_ != Mode::library || !selectedID_) return false;
    const QList<Photo> targets = targetPhotos();
    if (targets.size() < 2) return false;
    for (const Photo& photo : targets)
        if (photo.id == *selectedID_) return true;
    return false;
}

void AppModel::syncSettings(const RecipeParts& parts) {
    if (relocating_ || parts.empty() || !canSync()) return;
    const QString focused = *selectedID_;
    const EditRecipe source = recipe(focused).presetCopy();
    QList<QString> others;
    const QList<Photo> targeted = targetPhotos();
    others.reserve(targeted.size());
    for (const Photo& photo : targeted)
        if (photo.id != focused) others.append(photo.id);
    editRecipes(others, [&](const EditRecipe& old) { return old.copyParts(parts, source); });
}

void AppModel::savePreset(const QString& name, const std::optional<RecipeParts>& parts) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    try {
        PresetStore::save(trimmed, currentRecipe(), parts);
    } catch (const std::exception& e) {
        setErrorMessage(QStringLiteral("The preset couldn't be saved: ") + QString::fromUtf8(e.what()));
        return;
    }
    setPresets(PresetStore::loadAll());
}

} // namespace lumivale
