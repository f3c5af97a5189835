#pragma once

#include "controls/RefreshLater.h"
#include "model/AppModel.h"
#include "recipe/Snapshot.h"

#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumivale {

class PanelSection;

// The History tab: "Versions", the named states saved in the photo's recipe, and "History", the newest
// steps of its edit. A click goes back to one, as an undo step of its own; rows of the state the photo is
// in are marked. Rows are rebuilt only when what they show changes.
class VersionsHistoryTab : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype shownSteps = 40;

    struct VersionRow {
        QString id;
        QString name;
        bool marked = false;
        bool operator==(const VersionRow&) const = default;
    };
    struct StepRow {
        qsizetype number = 0; // the step's place, oldest first from 0
        QString label;
        bool marked = false;
        bool operator==(const StepRow&) const = default;
    };
    // The versions in stored order, marked when the photo is at that version.
    static QList<VersionRow> versionRows(const std::vector<Snapshot>& versions, const EditRecipe& current);
    // The newest shownSteps steps, newest first, marked when the photo is at that state.
    static QList<StepRow> stepRows(const QList<AppModel::HistoryEntry>& entries, const EditRecipe& current);
    // An untouched photo has nothing to save.
    static bool canSaveVersion(const EditRecipe& recipe);

    explicit VersionsHistoryTab(AppModel& model, QWidget* parent = nullptr);
    ~VersionsHistoryTab() override;

    void refresh();
    PanelSection* versionsSection() const { return versions_; }
    PanelSection* historySection() const { return history_; }
    QPushButton* saveButton() const { return save_; }
    // The row buttons shown now, in order.
    QList<QPushButton*> versionButtons() const;
    QList<QPushButton*> versionDeleteButtons() const;
    QList<QPushButton*> stepButtons() const;
    QLabel* versionsNote() const { return versionsNote_; }
    const QList<StepRow>& stepRowsShown() const { return steps_; }

private:
    QWidget* buildVersions();
    QWidget* buildHistory();
    void fillVersions();
    void fillHistory();

    AppModel& model_;
    PanelSection* versions_ = nullptr;
    PanelSection* history_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* versionsNote_ = nullptr;
    QVBoxLayout* versionList_ = nullptr;
    QVBoxLayout* stepList_ = nullptr;
    QList<VersionRow> versionRows_;
    std::vector<Snapshot> snapshots_;
    QList<StepRow> steps_;
    QList<AppModel::HistoryEntry> entries_;
    bool versionsBuilt_ = false, historyBuilt_ = false;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
