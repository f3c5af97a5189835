#pragma once

#include "controls/RefreshLater.h"
#include "model/HealActions.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QShortcut;

namespace lumivale {

class AppModel;
class EditSession;
class SliderRow;

// What the side panel shows while healing: the size, feather and opacity of new spots (and of the selected
// one), heal or clone, removing spots, the count and Done. It shows its HealActions and calls them.
class HealingPanel : public QWidget {
    Q_OBJECT
public:
    HealingPanel(AppModel& model, EditSession& session, QWidget* parent = nullptr);
    ~HealingPanel() override;

    HealActions& actions() { return actions_; }
    void refresh();
    bool doneKeyActive() const;

    SliderRow* sizeSlider() const { return size_; }
    SliderRow* spotSizeSlider() const { return spotSize_; }
    SliderRow* featherSlider() const { return feather_; }
    SliderRow* opacitySlider() const { return opacity_; }
    QCheckBox* cloneToggle() const { return clone_; }
    QPushButton* removeSelectedButton() const { return removeSelected_; }
    QPushButton* removeAllButton() const { return removeAll_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* countLabel() const { return count_; }

private:
    void updateDoneKey();

    AppModel& model_;
    EditSession& session_;
    HealActions actions_;
    TypedValue typed_;
    SliderRow* size_ = nullptr;
    SliderRow* spotSize_ = nullptr;
    SliderRow* feather_ = nullptr;
    SliderRow* opacity_ = nullptr;
    QCheckBox* clone_ = nullptr;
    QPushButton* removeSelected_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QPushButton* done_ = nullptr;
    QLabel* count_ = nullptr;
    QList<QShortcut*> doneKeys_;
    QMetaObject::Connection focusWatch_;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
