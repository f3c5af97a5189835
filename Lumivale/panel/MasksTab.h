#pragma once

#include "controls/RefreshLater.h"
#include "model/MaskActions.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class EditSession;
class MaskRow;
class MaskSettingsPane;
class PanelSection;

// The side panel's Masks tab: the "Masks" section with the Add Mask and Quick Fix menus, one row per mask
// of the focused photo and the selected mask's settings under its row. Rows and pane are rebuilt only when
// the list, the selection or the shape being placed change; otherwise they show the new values in place.
class MasksTab : public QWidget {
    Q_OBJECT
public:
    MasksTab(AppModel& model, EditSession& session, QWidget* parent = nullptr);
    ~MasksTab() override;

    // The kinds a mask can be made of, in the menu's order and groups (1 to 3).
    struct KindItem {
        QString kind;
        QString title;
        int group;
    };
    static const QList<KindItem>& kindMenu();
    // The menu's items: the kinds by group with a divider between groups, each calling pick with its kind.
    static void addKindItems(QMenu* menu, const std::function<void(const QString&)>& pick);

    // A ready-made mask: its name (also the menu title), kind and the sliders it sets.
    struct QuickFix {
        QString name;
        QString kind;
        std::function<void(Mask&)> set;
    };
    static const QList<QuickFix>& quickFixes();
    static Mask quickFixMask(const QuickFix& fix);

    // The symbol of a mask's kind; "person.crop.square" for any kind it does not know.
    static QString maskKindSymbol(const Mask& mask);
    static QString emptyText();
    static QString quickFixHelp();

    MaskActions& actions() { return actions_; }
    // Shows the model and session now (changes are otherwise gathered and shown once per event).
    void refresh();

    PanelSection* section() const { return section_; }
    QToolButton* addMaskButton() const { return addMask_; }
    QToolButton* quickFixButton() const { return quickFix_; }
    QLabel* emptyLabel() const { return empty_; }
    QList<MaskRow*> rows() const;
    MaskSettingsPane* pane() const;

private:
    QWidget* buildContent();

    AppModel& model_;
    EditSession& session_;
    MaskActions actions_;
    PanelSection* section_ = nullptr;
    QPointer<QWidget> content_;
    QToolButton* addMask_ = nullptr;
    QToolButton* quickFix_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QList<QPointer<MaskRow>> rows_;
    QPointer<MaskSettingsPane> pane_;
    QStringList builtRows_;  // the ids and selection the rows were built for
    QString builtPane_;      // what the pane was built for
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
