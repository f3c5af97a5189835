/*
 * Holds the name and the ticked parts of a preset until save() hands them to the model. The
 * setters emit changed() when a value really differs, so a view can write back what it shows
 * without starting a loop. save() asks before it replaces a preset and stores nothing unless the
 * answer is to replace.
 */
#include "sheets/SavePresetSheet.h"

#include "catalog/PresetStore.h"
#include "model/AppModel.h"
#include "model/Dialogs.h"

#include <algorithm>
#include <utility>

namespace lumivale {

const QString SavePresetSheet::emptyHelp =
    QStringLiteral("Nothing is set here on this photo. Ticked, the preset clears this part on photos it is applied to.");
const QString SavePresetSheet::clearsNote = QStringLiteral("will be cleared when applied");

SavePresetSheet::SavePresetSheet(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

SavePresetSheet::~SavePresetSheet() = default;

void SavePresetSheet::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    Q_EMIT changed();
}

void SavePresetSheet::setTicked(const RecipeParts& parts) {
    if (ticked_ == parts) return;
    const RecipeParts old = std::exchange(ticked_, parts);
    // Both sets must be sorted in the same order for std::includes. True means that nothing was
    // unticked.
    const bool onlyAdded = std::includes(parts.begin(), parts.end(), old.begin(), old.end());
    // The first time something is unticked, parts with nothing set on the photo go too. With A, B
    // and C ticked and A alone set, unticking C passes in A and B, and A is kept. After that
    // narrowed_ is set and ticks are taken as given, so B can be ticked again.
    if (!narrowed_ && !onlyAdded) {
        narrowed_ = true;
        const RecipeParts set = touched();
        RecipeParts kept;
        for (const RecipePart& part : parts)
            if (set.contains(part)) kept.insert(part);
        ticked_ = kept;
    }
    Q_EMIT changed();
}

void SavePresetSheet::setChoosing(bool on) {
    if (choosing_ == on) return;
    choosing_ = on;
    Q_EMIT changed();
}

RecipeParts SavePresetSheet::touched() const { return model_.currentRecipe().partsTouched(); }

bool SavePresetSheet::storesAll() const { return ticked_ == RecipePart::allParts(); }

QString SavePresetSheet::caption() const {
    return storesAll() ? QStringLiteral("Saves these adjustments (not the crop) so you can apply them to other photos.")
                       : QStringLiteral("Applying this preset will change only what is ticked and leave the rest of a "
                                        "photo's edit alone. Never the crop.");
}

std::optional<Alert> SavePresetSheet::replaceQuestion() const {
    const QString name = trimmedName();
    const QString file = PresetStore::fileName(name);
    const auto& presets = model_.presets();
    // Compares file names, so two names that lead to the same file count as the same preset.
    // Built-in presets are passed over.
    const bool taken = std::any_of(presets.begin(), presets.end(), [&](const Preset& preset) {
        return !preset.builtIn && PresetStore::fileName(preset.name) == file;
    });
    if (!taken) return std::nullopt;
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.message = QStringLiteral("Replace the preset \u201C") + name + QStringLiteral("\u201D?");
    alert.informativeText = QStringLiteral("A preset with this name exists. Saving replaces it.");
    alert.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    // Both numbers are positions in buttons and must follow its order.
    alert.cancelButton = 1;
    alert.destructiveButton = 0;
    return alert;
}

bool SavePresetSheet::save() {
    if (!canSave()) return false;
    if (const auto question = replaceQuestion())
        if (model_.dialogs()->showAlert(*question) != replaceAnswer) return false;
    // With all parts ticked the model gets nullopt instead of a list of parts.
    model_.savePreset(trimmedName(), storesAll() ? std::nullopt : std::optional<RecipeParts>(ticked_));
    return true;
}

} // namespace lumivale
