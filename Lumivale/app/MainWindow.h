#pragma once

#include <QMainWindow>

namespace lumivale {

class AppModel;
class MenuCommands;
class RootView;

// The one main window, "Lumivale": the root view and the menu bar. Closing it ends the app, also while
// the settings window is open.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // hooks: the shell's own menu actions ("quit", "preferences", "about").
    MainWindow(AppModel& model, std::function<void(const QString&)> hooks, QWidget* parent = nullptr);

    RootView& rootView() const { return *rootView_; }
    MenuCommands& commands() const { return *commands_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RootView* rootView_ = nullptr;
    MenuCommands* commands_ = nullptr;
};

} // namespace lumivale
