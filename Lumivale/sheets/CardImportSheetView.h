#pragma once

#include "sheets/CardImportSheet.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace lumivale {

class ElidedLabel;

// The "Import from a card" sheet: a window-modal dialog over CardImportSheet. Open it with open(); when it
// finishes, the model's showCardImport goes back to false. Esc stops a running import, and closes the sheet
// otherwise; closing the window while an import runs stops it, and its outcome goes nowhere.
class CardImportSheetView : public QDialog {
    Q_OBJECT
public:
    CardImportSheetView(AppModel& model, CardImportSheet::Services services, QWidget* parent = nullptr);
    explicit CardImportSheetView(AppModel& model, QWidget* parent = nullptr);

    CardImportSheet& sheet() { return *sheet_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void refresh();
    void fillCardMenu();
    QFrame* section();

    CardImportSheet* sheet_;
    bool shown_ = false;
    std::vector<CardImportSheet::DayChoice> dayChoices_;

    ElidedLabel* sourceText_ = nullptr;
    QToolButton* chooseButton_ = nullptr;
    QMenu* cardMenu_ = nullptr;
    QFrame* daysSection_ = nullptr;
    QComboBox* dayPicker_ = nullptr;
    QLabel* daysCaption_ = nullptr;
    ElidedLabel* parentText_ = nullptr;
    QLineEdit* folderName_ = nullptr;
    QCheckBox* rename_ = nullptr;
    QWidget* prefixRow_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    QLabel* renameCaption_ = nullptr;
    QCheckBox* backupOn_ = nullptr;
    QWidget* backupRow_ = nullptr;
    ElidedLabel* backupText_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
};

} // namespace lumivale
