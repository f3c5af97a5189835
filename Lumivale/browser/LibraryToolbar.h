#pragma once

#include "model/SortKey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;

namespace lumivale {

class AppModel;

// The bar along the top of the library screen: the sidebar and Open Folder at the leading end; the reading
// spinner, a running job's status, the sort menu, the thumbnail size and the buttons that open the other
// screens and sheets at the trailing end. Every item reads or writes the model.
class LibraryToolbar : public QWidget {
    Q_OBJECT
public:
    // One button of the bar.
    struct Item {
        QString label;
        QString symbol;
        QString help;
        std::function<bool(const AppModel&)> enabled;
        std::function<void(AppModel&)> action;
    };
    // The leading buttons, then the trailing buttons, in order; only those whose screen or sheet the app has.
    static QList<Item> navigationItems();
    static QList<Item> actionItems();

    // Compare (and its C key) needs a focused photo and no sheet or field with the keyboard.
    static bool compareEnabled(const AppModel& model);
    // Edit (Return, E and D) likewise; it opens the focused photo on the edit screen.
    static bool editEnabled(const AppModel& model);
    static void editFocused(AppModel& model);
    // The Order entries for a sort key: the ascending one, then the descending one.
    static std::pair<QString, QString> orderOptions(SortKey key);
    // Sets a sheet's flag unless it is up already, so a second click notifies nobody.
    static void raiseFlag(AppModel& model, bool (AppModel::*flag)() const, void (AppModel::*setFlag)(bool));

    static constexpr double minThumbSize = 120, maxThumbSize = 360;

    explicit LibraryToolbar(AppModel& model, QWidget* parent = nullptr);

    QToolButton* button(const QString& label) const { return buttons_.value(label); }
    QSlider* sizeSlider() const { return size_; }
    QToolButton* sortButton() const { return sort_; }

private:
    void refresh();
    void rebuildSortMenu();

    AppModel& model_;
    QList<std::pair<Item, QToolButton*>> items_;
    QHash<QString, QToolButton*> buttons_;
    QProgressBar* reading_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusText_ = nullptr;
    QToolButton* sort_ = nullptr;
    QSlider* size_ = nullptr;
};

} // namespace lumivale
