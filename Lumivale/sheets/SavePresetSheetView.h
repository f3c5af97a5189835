#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumivale {

class AppModel;
class PartsChecklist;
class SavePresetSheet;

// The window of the save preset sheet: the name, "What to store" with the parts checklist, the caption,
// Cancel and Save. It shows its SavePresetSheet and calls it.
class SavePresetSheetView : public QDialog {
    Q_OBJECT
public:
    explicit SavePresetSheetView(AppModel& model, QWidget* parent = nullptr);
    ~SavePresetSheetView() override;

    SavePresetSheet& sheet() const { return *sheet_; }
    QLineEdit* nameField() const { return name_; }
    QToolButton* chooseButton() const { return choose_; }
    PartsChecklist* checklist() const { return checklist_; }
    QLabel* captionLabel() const { return caption_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void save();

    SavePresetSheet* sheet_ = nullptr;
    QLineEdit* name_ = nullptr;
    QToolButton* choose_ = nullptr;
    PartsChecklist* checklist_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace lumivale
