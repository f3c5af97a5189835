#include "app/LumivaleApp.h"

#include "analysis/RenderServices.h"
#include "app/DesktopDialogs.h"
#include "app/DesktopFileManager.h"
#include "app/InstanceGuard.h"
#include "app/LaunchLink.h"
#include "app/MainWindow.h"
#include "app/MemoryTuning.h"
#include "app/PrintJob.h"
#include "app/QuitSignals.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "catalog/Catalog.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/Settings.h"
#include "sharing/Account.h"
#include "sharing/AccountNotifier.h"
#include "sharing/AlbumSharer.h"
#include "sheets/ShareSheet.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace lumivale {

LumivaleApp::LumivaleApp(Options options) {
    dialogs_ = std::make_shared<DesktopDialogs>();
    files_ = options.files ? options.files : std::make_shared<DesktopFileManager>();
    if (!options.environment.dialogs) options.environment.dialogs = dialogs_;
    if (!options.environment.print)
        options.environment.print = [this](const QImage& picture, const QString& title) {
            PrintJob::run(window_.get(), picture, title);
        };
    catalogPath_ = options.environment.catalogPath.value_or(Catalog::defaultURL());
    // The model first: it opens the catalog and restores the last scope before any window exists. A
    // catalog that fails to open leaves its message up, and the window shows it.
    model_ = std::make_unique<AppModel>(std::move(options.environment));
    model_->sweepDenoisedCache();
    window_ = std::make_unique<MainWindow>(*model_, [this](const QString& name) { shellAction(name); });
    dialogs_->setWindow(window_.get());
    window_->rootView().setFileManager(files_);
    keepSignInLinkRequest();
    // A list of albums left by an earlier version belongs to the account it was signed in with.
    Account::loadInBackground([] { AlbumSharer::noteLegacyOwner(); });
    // Quit, a closed window, SIGTERM and SIGINT all come here: a share under way is stopped and rolled
    // back first, so the app ends instead of waiting on its uploads.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window_.get(), [] { ShareSheet::endSharesAtQuit(quitShareBudgetMs); });
}

void LumivaleApp::keepSignInLinkRequest() {
    // A sign-in link asked for before a restart is still taken for its hour: its address and time (never a
    // token) live in the settings.
    Settings& settings = model_->settings();
    const std::optional<QString> email = settings.text(QStringLiteral("signInLinkEmail"));
    const QDateTime sentAt = QDateTime::fromString(settings.text(QStringLiteral("signInLinkSentAt")).value_or(QString()), Qt::ISODate);
    if (email && sentAt.isValid()) Account::restoreLinkRequest(Account::LinkRequest{*email, sentAt});
    QObject::connect(&AccountNotifier::instance(), &AccountNotifier::linkRequestChanged, window_.get(), [this] {
        Settings& s = model_->settings();
        if (const std::optional<Account::LinkRequest> request = Account::pendingLinkRequest()) {
            s.setValue(QStringLiteral("signInLinkEmail"), request->email);
            s.setValue(QStringLiteral("signInLinkSentAt"), request->sentAt.toUTC().toString(Qt::ISODate));
        } else {
            s.remove(QStringLiteral("signInLinkEmail"));
            s.remove(QStringLiteral("signInLinkSentAt"));
        }
    });
}

LumivaleApp::~LumivaleApp() {
    // Windows before the model they show.
    settings_.reset();
    window_.reset();
}

SettingsWindow& LumivaleApp::settingsWindow() {
    if (!settings_) {
        const QString backups = SettingsWindow::backupsFolderOf(catalogPath_);
        settings_ = std::make_unique<SettingsWindow>(model_->settings(), *files_, backups);
    }
    return *settings_;
}

void LumivaleApp::showSettings() {
    SettingsWindow& window = settingsWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

void LumivaleApp::showAbout() {
    auto* box = new QMessageBox(window_.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(tr("About Lumivale"));
    box->setIconPixmap(Icons::appIcon().pixmap(64, 64));
    box->setTextFormat(Qt::PlainText);
    box->setText(SettingsWindow::versionTitle());
    box->open();
}

void LumivaleApp::openLink(const QString& link) { window_->rootView().handleOpenURL(link); }

void LumivaleApp::shellAction(const QString& name) {
    if (name == QLatin1String("quit")) QCoreApplication::quit();
    else if (name == QLatin1String("preferences")) showSettings();
    else if (name == QLatin1String("about")) showAbout();
}

int LumivaleApp::main(int argc, char** argv, std::function<void(LumivaleApp&)> ready) {
    // First of all: a sign-in link's tokens must not stay in the process list.
    const LaunchLink launchLink(argc, argv);
    // Without a display Qt would abort with a core dump; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Lumivale needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n", stderr);
        return 1;
    }
    keepLargeBuffersReturnable();
    RenderServices::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumivale"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumivale"));
    QApplication::setDesktopFileName(QStringLiteral("lumivale"));

    // The one argument taken: a "lumivale:" link (it may carry sign-in tokens: handed on, never shown).
    const QString link = launchLink.link(argc, argv);

    // A second Lumivale would write the same catalog: it hands over its link and leaves.
    InstanceGuard guard;
    if (!guard.claim(link)) return 0;

    Theme::apply(app);
    QApplication::setWindowIcon(Icons::appIcon());
    QuitSignals::install();

    LumivaleApp shell;
    QObject::connect(&guard, &InstanceGuard::linkReceived, &shell, &LumivaleApp::openLink);
    RootView& root = shell.mainWindow().rootView();
    QObject::connect(&guard, &InstanceGuard::activationRequested, &root, &RootView::bringForward);
    QObject::connect(&guard, &InstanceGuard::tooLongLinkReceived, &root, &RootView::refuseTooLongLink);
    shell.mainWindow().show();
    if (!link.isEmpty()) shell.openLink(link);
    if (ready) ready(shell);
    return QApplication::exec();
}

} // namespace lumivale
