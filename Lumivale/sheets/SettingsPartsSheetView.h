#pragma once

#include "model/PartsSheetMode.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace lumivale {

class AppModel;
class PartsChecklist;
class SettingsPartsSheet;

// The window of the paste-some and sync sheet: title, caption, the parts checklist, the note, Cancel and
// the action. It shows its SettingsPartsSheet and calls it.
class SettingsPartsSheetView : public QDialog {
    Q_OBJECT
public:
    SettingsPartsSheetView(AppModel& model, PartsSheetMode mode, QWidget* parent = nullptr);
    ~SettingsPartsSheetView() override;

    SettingsPartsSheet& sheet() const { return *sheet_; }
    PartsChecklist* checklist() const { return checklist_; }
    QLabel* captionLabel() const { return caption_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* actionButton() const { return action_; }

private:
    void refresh();

    SettingsPartsSheet* sheet_ = nullptr;
    PartsChecklist* checklist_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* action_ = nullptr;
};

} // namespace lumivale
