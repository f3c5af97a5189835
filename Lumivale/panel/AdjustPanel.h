#pragma once

#include "controls/RefreshLater.h"
#include "panel/AdjustPanelState.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class HistogramView;
class PanelSection;
class SliderRow;

// The edit screen's side panel: the histogram with its clipping buttons, the camera line, and on the Edit
// tab the ten develop sections and "Reset all edits". It reads the focused photo's recipe from the model
// and changes it only through its state object; changes are gathered and shown once per event, and a
// section rebuilds its rows only when the rows it shows change, never under a row in use.
class AdjustPanel : public QScrollArea {
    Q_OBJECT
public:
    AdjustPanel(AdjustPanelState& state, QWidget* parent = nullptr);
    ~AdjustPanel() override;

    using Section = AdjustPanelRules::Section;

    AdjustPanelState& state() const { return state_; }
    // Shows the model and the state now (changes are otherwise gathered and shown once per event).
    void refresh();

    PanelSection* section(Section section) const;
    // The slider row titled so in a section's content, when shown (the first of that title).
    SliderRow* row(Section section, const QString& title) const;
    HistogramView* histogramView() const { return histogram_; }
    QLabel* cameraLabel() const { return camera_; }
    QPushButton* resetAllButton() const { return resetAll_; }
    // A widget of a section's content by its object name ("auto", "preset", "coarseGrain", ...).
    QWidget* control(Section section, const QString& name) const;

private:
    struct Slot;
    QWidget* buildContent(Section section);
    void fill(Slot& slot, const EditRecipe& recipe);
    QString signature(Section section, const EditRecipe& recipe) const;
    bool inUse(const Slot& slot) const;
    SliderRow* addRow(Slot& slot, QVBoxLayout* layout, const AdjustPanelRules::Row& plan,
                      std::function<double(const EditRecipe&)> get, std::function<void(EditRecipe&, double)> set,
                      std::function<void(double)> write, std::optional<QColor> dot = std::nullopt);
    void photoChanged();

    AppModel& model_;
    AdjustPanelState& state_;
    HistogramView* histogram_ = nullptr;
    QLabel* camera_ = nullptr;
    QPushButton* resetAll_ = nullptr;
    QHash<int, Slot*> slots_;
    // The row being typed into and the photo its text belongs to.
    struct Typing {
        QPointer<SliderRow> row;
        std::optional<QString> photo;
        std::function<double(const EditRecipe&)> get;
        std::function<void(EditRecipe&, double)> set;
    } typing_;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
