#pragma once

#include "catalog/Photo.h"
#include "model/CullIssue.h"

#include <QDialog>
#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumivale {

class AppModel;

// "Cull helper": what the photo analysis found in the scope (look-alike sets, blinks, soft photos), each
// with a way to show it in the grid and to flag it in one step, the analysis's progress, and an undo of
// the last flagging. Everything it shows is read from the model as the analysis goes on.
class CullSheet : public QDialog {
    Q_OBJECT
public:
    explicit CullSheet(AppModel& model, QWidget* parent = nullptr);

    // "3 sets of look-alike photos (9 photos)": no singular forms.
    static QString lookAlikeTitle(const QList<QList<Photo>>& sets);
    static QString blinkTitle(qsizetype blinks);
    static QString softTitle(qsizetype soft);
    // What a finding means, under its row's title.
    static QString description(CullIssue issue);
    // The progress line is shown while done is below total; its bar's total is at least 1.
    static bool showsProgress(qint64 done, qint64 total);
    static QString progressLabel(qint64 done, qint64 total);
    static QString note();

    // Shows only that finding in the grid, every other narrowing dropped, and closes the sheet.
    void show(CullIssue issue);
    using QDialog::show;

private:
    struct Row {
        QLabel* title = nullptr;
        QPushButton* show = nullptr;
        QPushButton* action = nullptr;
    };

    void build();
    void refresh();
    Row addRow(const QString& symbol, const QString& description, CullIssue issue, const QString& actionTitle);

    AppModel& model_;
    QWidget* progressRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    Row similar_, blink_, soft_;
    QPushButton* undo_ = nullptr;
};

} // namespace lumivale
