#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <functional>
#include <memory>

namespace lumivale {

class DesktopDialogs;
class FileManager;
class MainWindow;
class SettingsWindow;

// The app around its one model: the model (made before any window), the main window and the settings
// window. This build has no updater, so update checks are off and the settings say so.
class LumivaleApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        AppModel::Environment environment; // empty services get the real ones
        std::shared_ptr<FileManager> files; // default: the desktop's file manager
    };

    // Needs the QApplication; makes the model, then the main window (not yet shown).
    explicit LumivaleApp(Options options = {});
    ~LumivaleApp() override;

    AppModel& model() const { return *model_; }
    MainWindow& mainWindow() const { return *window_; }
    // The settings window, made on first use.
    SettingsWindow& settingsWindow();
    void showSettings();
    void showAbout();
    // A "lumivale:" link given to this process or forwarded by a later one.
    void openLink(const QString& link);

    // The whole process: one instance per user, the dark theme, SIGTERM and SIGINT through quit(), the
    // app, its window, the event loop. `ready` runs once the main window is shown (tools hook in here).
    static int main(int argc, char** argv, std::function<void(LumivaleApp&)> ready = {});

    // How long a quit waits for a share under way to stop and take its half-made album offline.
    static constexpr int quitShareBudgetMs = 8000;

private:
    void shellAction(const QString& name);
    void keepSignInLinkRequest();

    std::shared_ptr<DesktopDialogs> dialogs_;
    std::shared_ptr<FileManager> files_;
    QString catalogPath_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SettingsWindow> settings_;
};

} // namespace lumivale
