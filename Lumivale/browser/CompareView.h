#pragma once

#include "browser/ComparePane.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace lumivale {

class AppModel;

// The compare screen: the photos of the model's compareIDs side by side, one pane each, with Library,
// Previous and Next above them. The focused photo is the chosen one; a click or the arrow keys choose
// another, Esc and G go back to the library. Panes live only while the screen is in compare mode, so
// their opened originals go when the window goes back to the library.
class CompareView : public QWidget {
    Q_OBJECT
public:
    explicit CompareView(AppModel& model, QWidget* parent = nullptr);
    CompareView(AppModel& model, ComparePane::Services services, QWidget* parent = nullptr);

    // The id chosen by stepping offset places from the focused photo among ids (from the first when the
    // focused one is not there), wrapping at both ends; none when there are no ids.
    static std::optional<QString> steppedID(const QStringList& ids, const std::optional<QString>& focused, int offset);
    // The window title: "Compare", then " — " and the focused photo's file name when there is one.
    static QString title(const AppModel& model);

    // Chooses the photo offset places away; every compared photo stays selected.
    void step(int offset);
    void backToLibrary();
    void editChosen();

    // The panes in screen order.
    QList<ComparePane*> panes() const;
    QWidget* paneRow() const { return paneRow_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void addKey(const QKeySequence& key, std::function<void()> action);
    void syncPanes();
    void updateTitle();

    AppModel& model_;
    ComparePane::Services services_;
    QWidget* paneRow_ = nullptr;
    QHBoxLayout* paneLayout_ = nullptr;
    QVBoxLayout* bottom_ = nullptr;
    QHash<QString, ComparePane*> panes_;
    QStringList order_;
    QString setTitle_;      // the window title this screen put up
    QString previousTitle_; // the one it replaced, put back when the screen goes, unless another took over
};

} // namespace lumivale
