/*
 * Drives the settings window through its real widgets: a test finds a child by its visible text,
 * clicks or toggles it, then looks for the effect in the stored settings, on disk, in the
 * recording file manager or in the account. The fixture has to be started before a window is
 * built, except in the quit test, which runs a whole app on its own options. The signed-in session
 * is reached through static Account calls, so it outlives any one window. The account tests
 * therefore begin signed out and leave no session behind when they run to the end.
 */
#include "app/LumivaleApp.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "model/FileManager.h"
#include "sharing/Account.h"

#include "AppTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Records each folder it is asked to show instead of opening anything, so a test can compare the
// exact paths and the number of calls.
struct ScriptedFiles : FileManager {
    QStringList shown;
    void showFolder(const QString& path) override { shown.append(path); }
    void revealFile(const QString&) override {}
};

} // namespace

class SettingsTest : public AppTest {
protected:
    // The app started with nobody signed in, never with the user's own keyring.
    void startSignedOut() {
        // Goes before start(), so the app never sees the session bus address while starting. It
        // changes the whole process, and this method does not put the variable back.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        start();
        Account::resetForTesting();
        // An empty optional means no session; with it saved, a new window opens on account page 0.
        Account::saveSession(std::nullopt);
    }
};

TEST_F(SettingsTest, ThreeTabsAtAFixedSizeWithTheVersionAndNoUpdater) {
    start();
    ScriptedFiles files;
    SettingsWindow window(*settings, files, scratch.path("Backups"));
    EXPECT_EQ(window.size(), QSize(500, 460));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    ASSERT_EQ(window.tabs()->count(), 3);
    const QStringList titles = {"Account", "Editing", "Updates"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.tabs()->tabText(i), titles[i]);
        EXPECT_FALSE(window.tabs()->tabIcon(i).isNull()) << i;
    }
    // "Lumivale 1.4 (27)" matches; "Lumivale 1.4.2 (27)" does not, since a space must follow the
    // second number.
    EXPECT_TRUE(QRegularExpression(R"(^Lumivale \d+\.\d+ \(.+\)$)").match(SettingsWindow::versionTitle()).hasMatch())
        << SettingsWindow::versionTitle().toStdString();
    // A fresh install: both editing toggles off; no update controls, only the note.
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    // Also guards the loop above, which would pass without checking anything if no check box were
    // found.
    EXPECT_EQ(window.findChildren<QCheckBox*>().size(), 2);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        EXPECT_NE(button->text(), "Check Now");
}

TEST_F(SettingsTest, SidecarToggleWritesItsKeyAndBackupsFolderIsMadeAndShown) {
    start();
    ScriptedFiles files;
    const QString backups = SettingsWindow::backupsFolderOf(scratch.catalogPath());
    EXPECT_EQ(backups, scratch.path("Backups"));
    SettingsWindow window(*settings, files, backups);
    // setChecked emits toggled, and only on a change, but never clicked. The box starts off, so
    // this does reach a toggled handler.
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        if (box->text() == "Save a copy of each edit beside the original") box->setChecked(true);
    EXPECT_EQ(settings->boolValue("writeSidecars"), true);

    // The folder must still be absent here, or its presence later would not prove that the click
    // made it.
    ASSERT_FALSE(QFileInfo::exists(backups));
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == "Show Backups in Files") button->click();
    EXPECT_TRUE(QFileInfo(backups).isDir());
    EXPECT_EQ(files.shown, QStringList({backups}));
}

TEST_F(SettingsTest, EscapeAndCtrlWCloseIt) {
    start();
    ScriptedFiles files;
    SettingsWindow window(*settings, files, scratch.path("Backups"));
    // One window serves both rounds: closing only hides it, so show() brings it back for the
    // second key.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::keySequence(&window, key);
        EXPECT_FALSE(window.isVisible());
    }
}

// Closing the main window ends the app through quit(), settings window open or not.
TEST_F(SettingsTest, ClosingTheMainWindowQuitsWithSettingsOpen) {
    LumivaleApp::Options options;
    options.environment = environment();
    options.files = std::make_shared<ScriptedFiles>();
    LumivaleApp app(options);
    app.mainWindow().show();
    app.showSettings();
    ASSERT_TRUE(waitUntil([&] { return app.settingsWindow().isVisible(); }));
    // The spy has to exist before the loop runs, or it would miss the signal.
    QSignalSpy aboutToQuit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    // The close waits for the event loop because quit() does nothing while no loop is running.
    QTimer::singleShot(0, [&] { app.mainWindow().close(); });
    EXPECT_EQ(runEventLoop(), 0);
    EXPECT_EQ(aboutToQuit.count(), 1);
    ASSERT_TRUE(settle(app.model()));
}

TEST_F(SettingsTest, AccountTabFollowsTheSession) {
    startSignedOut();
    ScriptedFiles files;
    {
        // This window is gone before the session is saved, so the second one has to pick its page
        // from the stored session when it is built.
        SettingsWindow window(*settings, files, scratch.path("Backups"));
        EXPECT_EQ(window.accountPages()->currentIndex(), 0);
        // This build has no sharing addresses: the tab says so and offers no sign-in.
        bool said = false;
        for (QLabel* label : window.accountPages()->widget(0)->findChildren<QLabel*>())
            said = said || label->text() == "Album sharing isn't set up in this build.";
        EXPECT_TRUE(said);
    }
    Account::saveSession(AccountSession{"t", "r", QDateTime::currentDateTimeUtc().addSecs(3600), "me@example.com", "u"});
    SettingsWindow window(*settings, files, scratch.path("Backups"));
    EXPECT_EQ(window.accountPages()->currentIndex(), 1);
    QPushButton* signOut = nullptr;
    bool shown = false;
    for (QLabel* label : window.accountPages()->widget(1)->findChildren<QLabel*>()) shown = shown || label->text() == "me@example.com";
    EXPECT_TRUE(shown);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == "Sign Out") signOut = button;
    ASSERT_TRUE(signOut);
    // The page is checked straight after the click with no event processing between, so signing
    // out must switch it synchronously.
    signOut->click();
    EXPECT_EQ(window.accountPages()->currentIndex(), 0);
    EXPECT_FALSE(Account::isSignedIn());
    QCoreApplication::processEvents();
}

TEST_F(SettingsTest, ASignInPutsTheKeysOnTheFirstFieldAndAFailedSaveSaysWhy) {
    startSignedOut();
    ScriptedFiles files;
    SettingsWindow window(*settings, files, scratch.path("Backups"));
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.accountPages()->currentIndex(), 0);
    // A sign-in finished elsewhere (a link) switches the tab; the keys land on the sender field.
    Account::saveSession(AccountSession{"t", "r", QDateTime::currentDateTimeUtc().addSecs(3600), "me@example.com", "u"});
    ASSERT_TRUE(waitUntil([&] { return window.accountPages()->currentIndex() == 1; }));
    // Asks the window, not the application, for its focus widget, so the answer does not depend on
    // the window being active on the desktop.
    auto* field = qobject_cast<QLineEdit*>(window.focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), "Your name or studio");
    QPushButton* signOut = nullptr;
    QPushButton* save = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == "Sign Out") signOut = button;
        if (button->text() == "Save to Account") save = button;
    }
    ASSERT_TRUE(signOut && save);
    // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter in a field can
    // then press one. With both properties off, Enter in the name field is not routed to Sign Out.
    EXPECT_FALSE(signOut->autoDefault());
    EXPECT_FALSE(signOut->isDefault());

    // This build has no backend: the save fails and says why, with no "Saved".
    save->click();
    // Looks only at page 1, because page 0 has a label with the same "isn't set up" text.
    // isVisibleTo leaves out labels that exist but are hidden, as a "Saved" label may be.
    const auto shownLabel = [&window](const QString& text) {
        for (QLabel* label : window.accountPages()->widget(1)->findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(window.accountPages()->widget(1))) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return shownLabel("Album sharing isn't set up in this build."); }));
    // Checked after the wait, when the outcome of the save is already on the page.
    EXPECT_FALSE(shownLabel("Saved"));
    signOut->click();
    EXPECT_EQ(window.accountPages()->currentIndex(), 0);
    QCoreApplication::processEvents();
}

// The account's address comes from the server: shown as typed, never read as markup.
TEST_F(SettingsTest, TheAccountTabShowsAHostileAddressAsTyped) {
    startSignedOut();
    ScriptedFiles files;
    for (const QString& email : {QStringLiteral("<img src=\"/dev/zero\">@example.com"), QStringLiteral("<a href=\"x\">me</a>@example.com"),
                                 QStringLiteral("<b>me</b>@example.com")}) {
        Account::saveSession(AccountSession{"t", "r", QDateTime::currentDateTimeUtc().addSecs(3600), email, "u"});
        SettingsWindow window(*settings, files, scratch.path("Backups"));
        bool shown = false;
        for (QLabel* label : window.accountPages()->findChildren<QLabel*>()) {
            // text() returns the raw string whatever the format, so finding the address proves
            // little by itself. QLabel's default format guesses whether text is markup, hence the
            // check for PlainText.
            if (label->text() != email) continue;
            shown = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << email.toStdString();
        }
        EXPECT_TRUE(shown) << email.toStdString();
    }
    // Clears the last of the three sessions, which would otherwise stay for later tests.
    Account::saveSession(std::nullopt);
    QCoreApplication::processEvents();
}
