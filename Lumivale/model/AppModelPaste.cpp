#include "model/AppModel.h"

#include "catalog/PresetStore.h"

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
    RecipeStates before, after;
    before.reserve(ids.size());
    after.reserve(ids.size());
    QList<QString> order;
    order.reserve(ids.size());
    for (const QString& id : ids) {
        if (departedIDs_.contains(id) || after.contains(id)) continue;
        std::shared_ptr<const EditRecipe> old = recipeState(id);
        EditRecipe changed = transform(*old);
        if (changed == *old) continue;
        before.insert(id, std::move(old));
        after.insert(id, std::make_shared<const EditRecipe>(std::move(changed)));
        order.append(id);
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
