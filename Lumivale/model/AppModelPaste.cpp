#include "model/AppModel.h"

#include "catalog/PresetStore.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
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
    struct Step {
        std::shared_ptr<const EditRecipe> old, changed; // changed: none when the transform changed nothing
    };
    std::vector<Step> steps(size_t(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (!departedIDs_.contains(ids[i])) steps[size_t(i)].old = recipeState(ids[i]);
    const auto transformRange = [&](std::pair<size_t, size_t> range) {
        for (size_t i = range.first; i < range.second; ++i) {
            Step& step = steps[i];
            if (!step.old) continue;
            EditRecipe changed = transform(*step.old);
            if (!(changed == *step.old)) step.changed = std::make_shared<const EditRecipe>(std::move(changed));
        }
    };
    // The new recipes are most of the work (and most of the fresh memory) of a change to many photos: they
    // are made on all cores, the transform being a function of the recipe alone.
    constexpr size_t part = 256;
    if (steps.size() <= part) {
        transformRange({0, steps.size()});
    } else {
        std::vector<std::pair<size_t, size_t>> ranges;
        for (size_t from = 0; from < steps.size(); from += part) ranges.push_back({from, std::min(steps.size(), from + part)});
        QtConcurrent::blockingMap(&bulkPool_, ranges, transformRange);
    }
    RecipeStates before, after;
    before.reserve(ids.size());
    after.reserve(ids.size());
    QList<QString> order;
    order.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        Step& step = steps[size_t(i)];
        if (!step.changed || after.contains(ids[i])) continue;
        before.insert(ids[i], std::move(step.old));
        after.insert(ids[i], std::move(step.changed));
        order.append(ids[i]);
    }
    if (order.isEmpty()) return;
    pushUndos(order);
    putRecipes(after, true);
    QList<QString> refresh;
    for (const QString& id : std::as_const(order))
        if (refreshesAtOnce(id)) refresh.append(id);
    refreshThumbnails(refresh);
    recordBatch(before, after);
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
