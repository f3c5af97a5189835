/*
 * Works out what a paste or a sync carries, onto how many photos, and the words that say so. The
 * mode picks the source recipe: the copied settings or the current photo's. The ticks begin as the
 * source's parts less those remembered as off, and apply stores the new choice before it edits the
 * photos.
 */
#include "sheets/SettingsPartsSheet.h"

#include "model/AppModel.h"
#include "model/CountText.h"
#include "model/PartsChoice.h"

#include <algorithm>

namespace lumivale {

const QString SettingsPartsSheet::emptyHelp =
    QStringLiteral("Nothing is set here in the source. Ticking it clears this part on the photos it goes onto.");
const QString SettingsPartsSheet::never = QStringLiteral("The crop, healing spots and saved versions are never carried.");

SettingsPartsSheet::SettingsPartsSheet(AppModel& model, PartsSheetMode mode, QObject* parent)
    : QObject(parent), model_(model), mode_(mode) {
    // If the source sets exposure-like parts A, B and C and B was remembered as off, the sheet
    // opens with A and C ticked.
    const RecipeParts off = PartsChoice::loadPartsOff(model_.settings());
    for (const RecipePart& part : available())
        if (!off.contains(part)) ticked_.insert(part);
}

SettingsPartsSheet::~SettingsPartsSheet() = default;

EditRecipe SettingsPartsSheet::sourceRecipe() const {
    if (mode_ == PartsSheetMode::paste) return model_.copied().value_or(EditRecipe());
    return model_.currentRecipe().presetCopy();
}

RecipeParts SettingsPartsSheet::available() const { return sourceRecipe().partsTouched(); }

qint64 SettingsPartsSheet::count() const {
    const qint64 targets = model_.targetPhotos().size();
    // With 5 targets a paste counts 5 and a sync 4, as the source is one of them. The floor keeps
    // a sync with no targets at 0 rather than -1.
    return mode_ == PartsSheetMode::paste ? targets : std::max<qint64>(0, targets - 1);
}

QString SettingsPartsSheet::countText() const { return CountText::photos(count()); }

QString SettingsPartsSheet::title() const {
    return mode_ == PartsSheetMode::paste ? QStringLiteral("Paste some settings") : QStringLiteral("Sync settings");
}

QString SettingsPartsSheet::caption() const {
    const QString rest = QStringLiteral(". Everything else in each photo's edit stays as it is.");
    if (mode_ == PartsSheetMode::paste) return QStringLiteral("Only what you tick is pasted onto ") + countText() + rest;
    const auto photo = model_.selectedPhoto();
    const QString name = photo ? photo->fileName : QStringLiteral("the chosen photo");
    return QStringLiteral("Only what you tick is copied from ") + name + QStringLiteral(" to the other ") + countText() +
           QStringLiteral(" selected") + rest;
}

QString SettingsPartsSheet::clearsNote() const {
    return count() == 1 ? QStringLiteral("will be cleared on the other photo")
                        : QStringLiteral("will be cleared on the other photos");
}

QString SettingsPartsSheet::actionTitle() const {
    return mode_ == PartsSheetMode::paste ? QStringLiteral("Paste") : QStringLiteral("Sync ") + countText();
}

void SettingsPartsSheet::setTicked(const RecipeParts& parts) {
    // Setting the same parts again emits nothing, so writing the ticks back during a refresh
    // cannot go round in a loop.
    if (ticked_ == parts) return;
    ticked_ = parts;
    Q_EMIT tickedChanged();
}

bool SettingsPartsSheet::apply() {
    if (!canApply()) return false;
    const EditRecipe source = sourceRecipe();
    // The source's parts go along with the ticks, since a part is unticked only in relation to
    // what the source offered.
    PartsChoice::savePartsOff(model_.settings(), ticked_, source.partsTouched());
    if (mode_ == PartsSheetMode::paste) {
        const RecipeParts parts = ticked_;
        // The lambda holds parts and source by reference, so it has to run before apply returns.
        model_.editPhotos(model_.targetPhotos(), [&](const EditRecipe& target) {
            return AppModel::recipeWithParts(target, parts, source);
        });
    } else {
        model_.syncSettings(ticked_);
    }
    return true;
}

} // namespace lumivale
