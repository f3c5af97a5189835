#pragma once

#include "controls/RefreshLater.h"
#include "model/TypedValue.h"
#include "panel/AdjustPanelState.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class EditSession;
class FileManager;
class HistogramView;
class PanelSection;
class SliderRow;

// The edit screen's side panel: the histogram with its clipping buttons, the camera line, and below them
// one page: the crop or healing panel while that tool is on, else the session's tab (on the Edit tab the
// copy and paste bar, the look picker, the ten develop sections and "Reset all edits"). It reads the
// focused photo's recipe from the model and changes it only through its state object; changes are gathered
// and shown once per event, and a section rebuilds its rows only when the rows it shows change, never under
// a row in use.
class AdjustPanel : public QScrollArea {
    Q_OBJECT
public:
    // The tool panels, the other tabs and the Edit tab's two top rows, made by their own views.
    enum class Page { crop, healing, presets, masks, history, info, settingsBar, lookPicker };

    // A panel whose state asks the session for its measurements and peeks and follows what it shows.
    AdjustPanel(AppModel& model, EditSession& session, QWidget* parent = nullptr);
    // A panel on a state the caller made (and binds) itself; the session still picks the page.
    AdjustPanel(AdjustPanelState& state, EditSession& session, QWidget* parent = nullptr);
    ~AdjustPanel() override;

    using Section = AdjustPanelRules::Section;

    AdjustPanelState& state() const { return state_; }
    // Shows the model and the state now (changes are otherwise gathered and shown once per event).
    void refresh();

    EditSession& session() const { return session_; }
    // Where the Info tab's "Show in Files" opens the photo's folder; none does nothing.
    void setFileManager(FileManager* files) { files_ = files; }
    // The page shown below the camera line; its object name is the tab's or tool's name ("edit", "crop",
    // "masks", ...). The masks page is the one scrolled to the top on each new request to reveal it.
    QWidget* page() const { return page_; }
    // The scroll that brings the masks page to the top; null before the first.
    QVariantAnimation* revealAnimation() const { return reveal_; }

    // A section of the Edit tab; null while another page shows.
    PanelSection* section(Section section) const;
    // The slider row titled so in a section's content, when shown (the first of that title).
    SliderRow* row(Section section, const QString& title) const;
    HistogramView* histogramView() const { return histogram_; }
    QLabel* cameraLabel() const { return camera_; }
    QPushButton* resetAllButton() const { return resetAll_; }
    // A widget of a section's content by its object name ("auto", "preset", "coarseGrain", ...).
    QWidget* control(Section section, const QString& name) const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    struct Slot;
    AdjustPanel(std::unique_ptr<AdjustPanelState> own, AdjustPanelState* state, EditSession& session, QWidget* parent);
    QWidget* makePage(Page page);
    // Which page the session asks for: "crop", "healing" or a tab's name.
    QString wantedPage() const;
    void showPage();
    QWidget* buildEditPage();
    void dropPage();
    void revealMasks();    QWidget* buildContent(Section section);
    void fill(Slot& slot, const EditRecipe& recipe);
    QString signature(Section section, const EditRecipe& recipe) const;
    bool inUse(const Slot& slot) const;
    SliderRow* addRow(Slot& slot, QVBoxLayout* layout, const AdjustPanelRules::Row& plan,
                      std::function<double(const EditRecipe&)> get, std::function<void(EditRecipe&, double)> set,
                      std::function<void(double)> write, std::optional<QColor> dot = std::nullopt);

    std::unique_ptr<AdjustPanelState> ownState_;
    AdjustPanelState& state_;
    AppModel& model_;
    EditSession& session_;
    FileManager* files_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* page_ = nullptr;
    bool revealWanted_ = false;
    QVariantAnimation* reveal_ = nullptr;
    int revealFrom_ = 0;
    HistogramView* histogram_ = nullptr;
    QLabel* camera_ = nullptr;
    QPushButton* resetAll_ = nullptr;
    QHash<int, Slot*> slots_;
    TypedValue typed_;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
