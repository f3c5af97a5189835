#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace lumivale {

class AppModel;
class LightroomSheet;

// The window-modal sheet that shows a LightroomSheet: three actions, the working line, a failure line or
// the report, and Done. Closing it never stops work under way.
class LightroomSheetView : public QDialog {
    Q_OBJECT
public:
    explicit LightroomSheetView(AppModel& model, QWidget* parent = nullptr);
    LightroomSheetView(LightroomSheet* sheet, QWidget* parent);

    LightroomSheet& sheet() { return *sheet_; }

private:
    void build();
    void refresh();
    void fitHeight();

    LightroomSheet* sheet_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* savedEditsText_ = nullptr;
    QLabel* presetsText_ = nullptr;
    QList<QPushButton*> actions_;
    QPushButton* presetFolderButton_ = nullptr;
    QWidget* rootsBox_ = nullptr;
    QVBoxLayout* rootRows_ = nullptr;
    QPushButton* importRootsButton_ = nullptr;
    QWidget* workingRow_ = nullptr;
    QLabel* workingText_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* reportBox_ = nullptr;
    QVBoxLayout* reportLines_ = nullptr;
};

} // namespace lumivale
