/*
 * Drives the Account tab of a real SettingsWindow against the fake backend and checks which page
 * it shows and what its labels say. The tests change the session through Account or by clicking
 * the tab's own buttons, and script server refusals with cloud->fail before the click that meets
 * them. Page 0 is the sign-in form and page 1 the signed-in view. Account changes and server
 * answers reach the tab later, through the event loop, so most checks wait with eventually.
 */
#include "app/SettingsWindow.h"
#include "model/FileManager.h"
#include "model/Settings.h"
#include "sharing/SharingFixture.h"
#include "support/EventWait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace lumivale::test {
namespace {

// Stands in for the desktop's file manager, so nothing in the window can open a folder on the
// machine that runs the tests.
struct NoFiles : FileManager {
    void showFolder(const QString&) override {}
    void revealFile(const QString&) override {}
};

// The Preferences' Account tab against the fake backend.
class AccountTab : public SharingFixture {
protected:
    // The base comes first: it points the configuration at the fake backend and clears the session
    // before the window is built. The settings live in the temporary folder, away from the user's
    // own.
    void SetUp() override {
        SharingFixture::SetUp();
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.ini")));
        window = std::make_unique<SettingsWindow>(*settings, files, dir.filePath(QStringLiteral("Backups")));
        window->show();
    }
    void TearDown() override {
        // The window must go before the base tears down the session, the clock and the fake
        // backend, which the window's tab works with.
        window.reset();
        SharingFixture::TearDown();
    }

    static bool eventually(const std::function<bool()>& done) { return lumivale::testing::waitUntil(done, 60000); }
    int page() const { return window->accountPages()->currentIndex(); }
    // Whether a label on the tab's shown page reads the text.
    bool shows(const QString& text) const {
        // The search stays within the current page, and isVisibleTo leaves out labels that are
        // hidden on it, since a hidden label still keeps its old text.
        QWidget* shown = window->accountPages()->currentWidget();
        for (QLabel* label : shown->findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(shown)) return true;
        return false;
    }
    // Finds a button by its exact text anywhere in the window, or gives null if no button has it.
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    QTemporaryDir dir;
    NoFiles files;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(AccountTab, AForcedSignOutShowsTheSignInFormWithItsReasonUntilTheNextSignIn) {
    signIn(QStringLiteral("ana@example.com"));
    ASSERT_TRUE(eventually([&] { return page() == 1; }));
    EXPECT_TRUE(shows(QStringLiteral("ana@example.com")));
    // Without a keyring the session lives in memory only, and the tab says so.
    EXPECT_TRUE(shows(Account::keptInMemoryOnlyMessage()));

    // The server stops taking the session and refuses to renew it while the profile is saved.
    cloud->fail(QStringLiteral("POST /rest/v1/lv_profiles"), {401, R"({"message":"JWT expired"})", 0, false, 1, 0});
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {400, R"({"msg":"Invalid Refresh Token"})", 0, false, 1, 0});
    button(QStringLiteral("Save to Account"))->click();
    // Both conditions are awaited together, because the refused save and the refused renewal are
    // answered after the click has returned.
    ASSERT_TRUE(eventually([&] { return page() == 0 && shows(AccountError::sessionEndedMessage()); }));
    EXPECT_FALSE(Account::isSignedIn());

    // A new sign-in starts clean, and so does the form after "Sign Out".
    signIn(QStringLiteral("ana@example.com"));
    ASSERT_TRUE(eventually([&] { return page() == 1; }));
    // This looks at the signed-in page. Whether the form itself has dropped the reason can be seen
    // only once page 0 is back, which the check after "Sign Out" covers.
    EXPECT_FALSE(shows(AccountError::sessionEndedMessage()));
    button(QStringLiteral("Sign Out"))->click();
    // There is no wait here: the tab's own button must switch the page before click returns. The
    // sign-out through Account below arrives as a notice and has to be awaited.
    EXPECT_EQ(page(), 0);
    EXPECT_FALSE(shows(AccountError::sessionEndedMessage()));
    // A sign-out elsewhere shows here too.
    signIn(QStringLiteral("ana@example.com"));
    ASSERT_TRUE(eventually([&] { return page() == 1; }));
    Account::signOut();
    ASSERT_TRUE(eventually([&] { return page() == 0; }));
}

TEST_F(AccountTab, SetPasswordSaysHowItWentAndKeepsItsNote) {
    signIn(QStringLiteral("ana@example.com"));
    ASSERT_TRUE(eventually([&] { return page() == 1; }));
    const QString note = QStringLiteral("A password is optional: it lets you sign in without waiting for an email.");
    QLineEdit* password = nullptr;
    // The password field is found by its echo mode. The visibility test leaves out fields on pages
    // that are not current, so the wait for page 1 above has to come first.
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        if (field->echoMode() == QLineEdit::Password && field->isVisibleTo(window.get())) password = field;
    ASSERT_TRUE(password);
    struct Case {
        QString typed;
        QString said;
    };
    for (const Case& c : {Case{QStringLiteral("long enough 1"), QStringLiteral("Password set")},
                          Case{QStringLiteral("another one 2"), QStringLiteral("Set refused")}}) {
        // Only the second round is refused, and the tab must show the server's own msg text. Both
        // rounds use the same window, so the refusal also has to replace the earlier "Password
        // set".
        if (c.said != QLatin1String("Password set"))
            cloud->fail(QStringLiteral("PUT /auth/v1/user"), {422, R"({"msg":"Set refused"})", 0, false, 1, 0});
        password->setText(c.typed);
        button(QStringLiteral("Set Password"))->click();
        ASSERT_TRUE(eventually([&] { return shows(c.said); })) << c.said.toStdString();
        EXPECT_TRUE(shows(note));
    }
}

} // namespace
} // namespace lumivale::test
