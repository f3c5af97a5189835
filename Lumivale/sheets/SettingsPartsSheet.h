#pragma once

#include "model/PartsSheetMode.h"
#include "recipe/EditRecipe.h"
#include "recipe/RecipePart.h"

#include <QObject>
#include <QString>

namespace lumivale {

class AppModel;

// The state and rules of the sheet that pastes or syncs some recipe parts: the source recipe, its parts,
// the ticks (starting from the parts set in the source less the ones left unticked last time), the counts
// and texts, and the action. The window (SettingsPartsSheetView) shows it and calls it. UI thread only.
class SettingsPartsSheet : public QObject {
    Q_OBJECT
public:
    static const QString emptyHelp;
    static const QString never; // the note that crop, spots and versions stay behind

    SettingsPartsSheet(AppModel& model, PartsSheetMode mode, QObject* parent = nullptr);
    ~SettingsPartsSheet() override;

    PartsSheetMode mode() const { return mode_; }
    // Paste: the copied settings (the default recipe when nothing was copied); sync: the focused photo's.
    EditRecipe sourceRecipe() const;
    RecipeParts available() const;
    // The photos the parts go onto: the targets, less the focused one when syncing.
    qint64 count() const;
    QString countText() const;
    QString title() const;
    QString caption() const;
    QString clearsNote() const;
    QString actionTitle() const;

    const RecipeParts& ticked() const { return ticked_; }
    void setTicked(const RecipeParts& parts);
    bool canApply() const { return !ticked_.empty() && count() > 0; }
    // Remembers the unticked parts and pastes or syncs the ticked ones; false (and nothing done) while
    // the action is off.
    bool apply();

Q_SIGNALS:
    void tickedChanged();

private:
    AppModel& model_;
    PartsSheetMode mode_;
    RecipeParts ticked_;
};

} // namespace lumivale
