#pragma once

#include "sheets/ExportSheet.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;

namespace lumivale {

class AppModel;
class ElidedLabel;

// The export sheet on screen: a window-modal dialog that shows an ExportSheet and calls its members.
// Return presses the right-hand button, Escape the left-hand one; the window's close button stops a run
// under way and closes. Opened with open(); `finished` tells it closed.
class ExportSheetView : public QDialog {
    Q_OBJECT
public:
    ExportSheetView(QList<Photo> photos, QHash<QString, EditRecipe> recipes, ExportSheet::Services services,
                    QWidget* parent = nullptr);
    // For the model's target photos and their recipes.
    ExportSheetView(AppModel& model, ExportSheet::Services services, QWidget* parent = nullptr);

    // The real services over the model's settings and catalog, with panels over the window and the file
    // manager the app hands down.
    static ExportSheet::Services appServices(AppModel& model, QWidget* window, std::shared_ptr<FileManager> fileManager);
    ExportSheet& sheet() { return *sheet_; }
    QPushButton* leftButton() const { return leftButton_; }
    QPushButton* rightButton() const { return rightButton_; }
    QPushButton* showInFilesButton() const { return showInFilesButton_; }
    QToolButton* presetButton() const { return presetButton_; }

    void reject() override;
    // The tallest the sheet may be: the window it sits on, or the screen.
    int heightLimit() const;
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QWidget* buildFormatSection();
    QWidget* buildSizeSection();
    QWidget* buildWatermarkSection();
    QWidget* buildNamingSection();
    QWidget* buildStatusRows();
    QWidget* buildBottomBar();
    void fillPresetMenu();
    void showPresetPrompt();
    // Puts the sheet's values into the controls, without echoing them back.
    void refresh();
    // The height the rows need, up to heightLimit(); beyond it the rows scroll.
    void fitHeight();

    ExportSheet* sheet_;
    bool closing_ = false;

    QLabel* title_ = nullptr;
    ElidedLabel* summary_ = nullptr;
    QToolButton* presetButton_ = nullptr;
    QDialog* presetPrompt_ = nullptr;

    QComboBox* format_ = nullptr;
    QSlider* quality_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QComboBox* color_ = nullptr;
    QFormLayout* formatForm_ = nullptr;

    QComboBox* size_ = nullptr;
    QComboBox* resizeMode_ = nullptr;
    QLabel* modeLabel_ = nullptr;
    QWidget* modeRow_ = nullptr;
    QLineEdit* edgeField_ = nullptr;
    QLabel* edgeUnit_ = nullptr;
    QLineEdit* fitHeightField_ = nullptr;
    QLabel* fitTimes_ = nullptr;
    QLineEdit* resolution_ = nullptr;
    QLabel* resolutionHint_ = nullptr;
    QComboBox* sharpening_ = nullptr;
    QComboBox* metadata_ = nullptr;
    QFormLayout* sizeForm_ = nullptr;

    QLineEdit* watermark_ = nullptr;
    ElidedLabel* logoName_ = nullptr;
    QPushButton* removeLogo_ = nullptr;
    QComboBox* place_ = nullptr;
    QSlider* strength_ = nullptr;
    QFormLayout* watermarkForm_ = nullptr;

    QComboBox* destination_ = nullptr;
    QLineEdit* subfolder_ = nullptr;
    QComboBox* naming_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QLabel* tokens_ = nullptr;
    QFormLayout* namingForm_ = nullptr;

    ElidedLabel* example_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* failures_ = nullptr;
    QWidget* finishedRow_ = nullptr;
    QLabel* finishedText_ = nullptr;
    QLabel* savedPictures_ = nullptr;
    QPushButton* showInFilesButton_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* leftButton_ = nullptr;
    QPushButton* rightButton_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

} // namespace lumivale
