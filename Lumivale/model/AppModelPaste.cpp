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
    if (relocating_) return;
    // Every recipe first, then one checkpoint step, one store and one notification for all of them.
    QHash<QString, EditRecipe> before, after;
    before.reserve(photos.size());
    after.reserve(photos.size());
    QList<QString> order;
    for (const Photo& photo : photos) {
        if (departedIDs_.contains(photo.id) || after.contains(photo.id)) continue;
        const EditRecipe& old = recipe(photo.id);
        EditRecipe changed = transform(old);
        if (changed == old) continue;
        before.insert(photo.id, old);
        after.insert(photo.id, std::move(changed));
        order.append(photo.id);
    }
    if (order.isEmpty()) return;
    pushUndos(order);
    putRecipes(after);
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
    QList<Photo> others;
    for (const QList<Photo> targeted = targetPhotos(); const Photo& photo : targeted)
        if (photo.id != focused) others.append(photo);
    applyPartsToPhotos(others, parts, source);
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
