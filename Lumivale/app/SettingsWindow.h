#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTabWidget;

namespace lumivale {

class FileManager;
class Settings;

// The preferences: one window, fixed 500x460, with the Account, Editing and Updates tabs. It writes
// settings directly; the Photo menu and the model read the same keys, so a change shows everywhere.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // backupsFolder: where the daily catalog backups go; "Show Backups in Files" makes it and opens it.
    SettingsWindow(Settings& settings, FileManager& files, QString backupsFolder, QWidget* parent = nullptr);

    // "Lumivale 0.1 (42)": the version and build this program was made as.
    static QString versionTitle();
    // The folder of the daily backups beside the catalog at catalogPath.
    static QString backupsFolderOf(const QString& catalogPath);

    QTabWidget* tabs() const { return tabs_; }
    QStackedWidget* accountPages() const { return accountPages_; }

    void showBackups();

private:
    QWidget* accountTab();
    // The Account tab's sign-in form (false) or signed-in form (true).
    void showAccount(bool signedIn);
    // After an account call failed: when the failure ended the session, the sign-in form shows with the
    // reason, and true is returned.
    bool signedOutBy(const QString& error);
    QWidget* editingTab();
    QWidget* updatesTab();
    // A check box that shows and writes the Bool setting `key` (missing reads as off).
    QCheckBox* settingToggle(const QString& title, const QString& key);

    Settings& settings_;
    FileManager& files_;
    QString backupsFolder_;
    QTabWidget* tabs_ = nullptr;
    QStackedWidget* accountPages_ = nullptr;
    QLabel* accountEmail_ = nullptr;
    QLabel* keyringNote_ = nullptr;
    QLabel* signedOutReason_ = nullptr;
    QLabel* saveError_ = nullptr;
    QLabel* passwordResult_ = nullptr;
    QWidget* saved_ = nullptr;
    QWidget* accountFirstField_ = nullptr;
};

} // namespace lumivale
