#pragma once

#include "catalog/Preset.h"
#include "controls/RefreshLater.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class MarkedRow;

// The Presets tab: every preset as a row that applies it (marked while applying it would change nothing),
// a trash button on the user's own, and "Save Current as Preset…". Rows are rebuilt only when the list
// of presets changes; a recipe change only moves the marks.
class PresetsTab : public QWidget {
    Q_OBJECT
public:
    // The actions the settings bar's menu shares.
    static void applyPreset(AppModel& model, const Preset& preset);
    static void deletePreset(AppModel& model, const Preset& preset);
    static void openSaveSheet(AppModel& model);
    static bool canSavePreset(const EditRecipe& recipe);
    static QString helpText(const Preset& preset);

    explicit PresetsTab(AppModel& model, QWidget* parent = nullptr);
    ~PresetsTab() override;

    void refresh();
    // Moves the marks to the presets the current recipe carries.
    void updateMarks();

    QList<MarkedRow*> rows() const { return rows_; }
    QPushButton* applyButton(qsizetype row) const;
    QPushButton* deleteButton(qsizetype row) const;
    QPushButton* saveButton() const { return save_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    AppModel& model_;
    QVBoxLayout* list_ = nullptr;
    QPushButton* save_ = nullptr;
    QList<Preset> shown_;
    QList<MarkedRow*> rows_;
    bool built_ = false;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
