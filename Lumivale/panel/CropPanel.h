#pragma once

#include "controls/RefreshLater.h"
#include "model/CropActions.h"
#include "recipe/Geometry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class CustomRatioRow;
class EditSession;
class SliderRow;

// What the side panel shows while cropping: the shape, guides, straighten and perspective sliders, turns,
// mirrors, Level and Upright, Reset crop and Done. It shows its CropActions and calls them.
class CropPanel : public QWidget {
    Q_OBJECT
public:
    CropPanel(AppModel& model, EditSession& session, QWidget* parent = nullptr);
    ~CropPanel() override;

    CropActions& actions() { return actions_; }
    // Shows the model now (changes are otherwise gathered once per event).
    void refresh();
    // Done answers Return and Enter now.
    bool doneKeyActive() const;

    QComboBox* shapePicker() const { return shape_; }
    QToolButton* turnButton() const { return turn_; }
    QComboBox* guidePicker() const { return guides_; }
    CustomRatioRow* ratioRow() const;
    SliderRow* slider(const QString& title) const { return sliders_.value(title); }
    QPushButton* button(const QString& text) const;
    QLabel* levelCaption() const { return levelCaption_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    SliderRow* addSlider(QVBoxLayout* layout, const QString& title, double lo, double hi, int decimals,
                         const QString& unit, double resetTo, std::function<double()> get,
                         std::function<void(double)> set, bool needsSource,
                         std::function<TypedValue::Set()> typedSet);
    void fillShapes();
    void showRatioRow();
    void updateDoneKey();

    AppModel& model_;
    EditSession& session_;
    CropActions actions_;
    TypedValue typed_;
    QVBoxLayout* layout_ = nullptr;
    QComboBox* shape_ = nullptr;
    QToolButton* turn_ = nullptr;
    QComboBox* guides_ = nullptr;
    QPointer<CustomRatioRow> ratioRow_;
    QHash<QString, SliderRow*> sliders_;
    QHash<QString, std::function<double()>> readers_;
    QList<SliderRow*> sourceSliders_;
    QList<QPushButton*> buttons_;
    QPushButton* level_ = nullptr;
    QPushButton* upright_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* done_ = nullptr;
    QLabel* levelCaption_ = nullptr;
    QList<QShortcut*> doneKeys_;
    QMetaObject::Connection focusWatch_;
    QStringList shownKeys_;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
