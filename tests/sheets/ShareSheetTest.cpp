#include "sheets/ShareSheet.h"

#include "fixtures/FixtureImages.h"
#include "model/ModelTestSupport.h"
#include "model/Settings.h"
#include "sharing/AlbumSharer.h"
#include "sharing/SharingFixture.h"
#include "sheets/ShareSheetView.h"
#include "sheets/SignInForm.h"
#include "support/EventWait.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

namespace lumivale::test {
namespace {

template <class Done>
bool eventually(Done done) {
    return lumivale::testing::waitUntil(done, 60000);
}

class ShareSheetFlow : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.ini")));
    }

    QList<Photo> photos(int n) {
        QList<Photo> list;
        for (int i = 0; i < n; ++i) {
            Photo p;
            p.id = QStringLiteral("P%1").arg(i);
            p.path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            EXPECT_TRUE(fixtures::writeJPEG(p.path, 96, 64));
            list << p;
        }
        return list;
    }

    std::unique_ptr<ShareSheet> sheet(const QList<Photo>& list, const QString& suggested = QStringLiteral("Trip")) {
        ShareSheet::Services services;
        services.settings = settings.get();
        services.copyText = [this](const QString& text) { copied = text; };
        services.openURL = [this](const QString& url) { opened = url; };
        services.temporaryFolder = dir.path();
        return std::make_unique<ShareSheet>(list, QHash<QString, EditRecipe>(), suggested, services);
    }

    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    QString copied;
    QString opened;
};

TEST_F(ShareSheetFlow, TextsFollowTheState) {
    signIn();
    auto one = sheet(photos(1));
    EXPECT_EQ(one->headerTitle(), "Share an album");
    EXPECT_EQ(one->shareButtonTitle(), "Share 1 Photo");
    EXPECT_EQ(one->dismissTitle(), "Cancel");
    one->setTitle(QStringLiteral(" \t "));
    EXPECT_FALSE(one->shareButtonEnabled());
    EXPECT_EQ(one->headerEmail(), "a@example.com");
    auto two = sheet(photos(2));
    EXPECT_EQ(two->shareButtonTitle(), "Share 2 Photos");
    auto list = sheet({}, QString());
    EXPECT_EQ(list->headerTitle(), "Shared albums");
    EXPECT_EQ(list->dismissTitle(), "Done");
    EXPECT_FALSE(list->showsShareButton());

    SharedAlbum album;
    album.title = QStringLiteral("Summer");
    album.count = 1;
    album.created = QDateTime(QDate(2025, 3, 1), QTime(12, 0), QTimeZone::utc());
    EXPECT_TRUE(ShareSheet::albumDetail(album).startsWith("1 photos · "));
    album.folder = QStringLiteral("Trips");
    EXPECT_TRUE(ShareSheet::albumDetail(album).endsWith(" · Trips"));
    EXPECT_EQ(ShareSheet::removeTitle(album), "Take “Summer” offline?");
}

TEST_F(ShareSheetFlow, SharesListsCopiesAndRemoves) {
    signIn();
    Account::saveProfile(QStringLiteral("Studio North"), false);
    auto s = sheet(photos(2));
    s->shown();
    EXPECT_EQ(s->title(), "Trip");
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_EQ(s->by(), "Studio North"); // filled from the profile
    s->setTitle(QStringLiteral("  Trip to the coast  "));
    s->startSharing();
    EXPECT_TRUE(s->working());
    EXPECT_EQ(s->progress(), (ShareProgress{0, 2, "Starting"}));
    ASSERT_TRUE(eventually([&] { return !s->working(); }));
    ASSERT_TRUE(s->created().has_value()) << s->error().value_or(QString()).toStdString();
    EXPECT_EQ(s->created()->title, "Trip to the coast");
    EXPECT_EQ(s->onlineLine(), "2 photos are online");
    EXPECT_EQ(copied, s->created()->pageURL());
    EXPECT_EQ(s->copyTitle(*s->created()), "Copied");
    EXPECT_EQ(s->dismissTitle(), "Done");
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums() && !s->albums().empty(); }));
    EXPECT_EQ(s->albums().front().id, s->created()->id);

    s->removeAlbum(*s->created());
    ASSERT_TRUE(eventually([&] { return !s->created() && !s->loadingAlbums() && s->albums().empty(); }));
    EXPECT_FALSE(s->error());
    s->openAccountPage();
    EXPECT_EQ(opened, Account::accountPageURL());
}

TEST_F(ShareSheetFlow, AShareGoesOnAfterTheSheetCloses) {
    signIn();
    auto s = sheet(photos(2));
    s->setTitle(QStringLiteral("Closed early"));
    s->startSharing();
    s.reset();
    ASSERT_TRUE(eventually([&] {
        const auto rows = cloud->albums();
        return !rows.empty() && rows[0].status == QLatin1String("live");
    }));
    EXPECT_TRUE(copied.isEmpty()); // the result went nowhere
}

TEST_F(ShareSheetFlow, StoppingAndSigningOut) {
    signIn();
    auto s = sheet(photos(3));
    s->setTitle(QStringLiteral("t"));
    s->startSharing();
    s->stopSharing();
    ASSERT_TRUE(eventually([&] { return !s->working(); }));
    EXPECT_EQ(s->error(), "Stopped. Nothing was left online.");
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_TRUE(cloud->albums().empty());

    // A refused session during a list load returns the sheet to the sign-in form.
    advance(4000);
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {400, R"({"msg":"gone"})", 0, false, 1, 0});
    auto list = sheet({}, QString());
    list->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !list->loadingAlbums(); }));
    EXPECT_FALSE(list->signedIn());
}

TEST_F(ShareSheetFlow, AFailedListLoadShowsOnlyInListMode) {
    signIn();
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {500, R"({"message":"list broke"})", 0, false, 2, 0});
    auto shareMode = sheet(photos(1));
    shareMode->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !shareMode->loadingAlbums(); }));
    EXPECT_FALSE(shareMode->error());
    auto listMode = sheet({}, QString());
    listMode->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !listMode->loadingAlbums(); }));
    EXPECT_EQ(listMode->error(), "list broke");
}

TEST_F(ShareSheetFlow, AlbumRowsOpenAndAskBeforeTakingAnAlbumOffline) {
    signIn();
    std::vector<AlbumSharer::Item> items;
    for (const Photo& photo : photos(1)) items.push_back({photo, EditRecipe()});
    AlbumSharer::Services where;
    where.temporaryFolder = dir.path();
    const SharedAlbum album = AlbumSharer::share(items, {QStringLiteral("Coast"), {}, false}, [](const ShareProgress&) {}, nullptr, where);

    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(dir.filePath(QStringLiteral("model.ini")));
    env.dialogs = std::make_shared<testing::ScriptedDialogs>();
    env.trash = std::make_shared<testing::FakeTrash>();
    env.volumeWatch = std::make_shared<testing::FakeVolumeWatch>();
    env.catalogPath = dir.filePath(QStringLiteral("catalog.sqlite"));
    env.dailyBackup = false;
    AppModel model(env);
    ShareSheet::Services services;
    services.settings = settings.get();
    services.openURL = [this](const QString& url) { opened = url; };
    services.copyText = [this](const QString& text) { copied = text; };
    ShareSheetView view(model, true, services);
    view.show();
    const auto button = [&view](const QString& help) -> QToolButton* {
        for (QToolButton* b : view.findChildren<QToolButton*>())
            if (b->toolTip() == help && b->isVisible()) return b;
        return nullptr;
    };
    ASSERT_TRUE(eventually([&] { return button(QStringLiteral("Take this album offline")) != nullptr; }));
    QToolButton* open = button(QStringLiteral("Open the album"));
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->icon().isNull());
    open->click();
    EXPECT_EQ(opened, album.pageURL());
    // Copying rebuilds the rows of the list on screen; the list keeps room for them.
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Copy Link") && b->isVisible()) b->click();
    EXPECT_EQ(copied, album.pageURL());
    ASSERT_TRUE(eventually([&] {
        QToolButton* remove = button(QStringLiteral("Take this album offline"));
        return remove && remove->parentWidget()->height() > 0;
    }));
    QWidget* row = button(QStringLiteral("Take this album offline"))->parentWidget();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GE(scroll->viewport()->height(), row->height());
    // Return belongs to the default button: on "Done" it does not close the sheet.
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Done")) QTest::keyClick(b, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());

    // The question waits without blocking; Cancel leaves the album, Remove Album takes it offline.
    const auto question = [&view]() -> QMessageBox* {
        for (QMessageBox* box : view.findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    };
    const auto answer = [&](const QString& text) {
        button(QStringLiteral("Take this album offline"))->click();
        ASSERT_TRUE(eventually([&] { return question() != nullptr; }));
        QMessageBox* box = question();
        EXPECT_EQ(box->text(), "Take “Coast” offline?");
        ASSERT_TRUE(view.sheet().confirmRemove());
        EXPECT_EQ(view.sheet().confirmRemove()->id, album.id);
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == text) b->click();
        ASSERT_TRUE(eventually([&] { return question() == nullptr; }));
        EXPECT_FALSE(view.sheet().confirmRemove());
    };
    answer(QStringLiteral("Cancel"));
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud->albums().size(), 1u);
    answer(QStringLiteral("Remove Album"));
    ASSERT_TRUE(eventually([&] { return view.sheet().albums().empty() && !view.sheet().loadingAlbums(); }));
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_EQ(button(QStringLiteral("Take this album offline")), nullptr);
}

TEST_F(ShareSheetFlow, SignInFormSendsALinkAndHearsTheSignIn) {
    SignInForm form;
    QSignalSpy signedIn(&form, &SignInForm::signedIn);
    form.setEmail(QStringLiteral("nobody"));
    EXPECT_FALSE(form.buttonEnabled());
    form.submit();
    EXPECT_FALSE(form.working());
    form.setEmail(QStringLiteral("  A@Example.COM \n"));
    EXPECT_EQ(form.buttonTitle(), "Email Me a Sign-In Link");
    form.setPassword(QStringLiteral("x"));
    EXPECT_EQ(form.buttonTitle(), "Sign In");
    form.setPassword(QString());
    form.submit();
    EXPECT_EQ(form.email(), "a@example.com");
    ASSERT_TRUE(eventually([&] { return !form.working(); }));
    EXPECT_TRUE(form.sent());
    EXPECT_EQ(form.introText(),
              "Check a@example.com for an email from us and click the link in it. It brings you straight back here, signed in.");
    // The mailed link, opened elsewhere (the root view), signs in; the form hears of it.
    Account::handleSignInLink(cloud->outbox().back().link);
    ASSERT_TRUE(eventually([&] { return signedIn.count() > 0; }));

    form.useDifferentEmail();
    EXPECT_FALSE(form.sent());
    EXPECT_EQ(form.email(), "a@example.com");
    form.setPassword(QStringLiteral("wrong"));
    form.submit();
    ASSERT_TRUE(eventually([&] { return !form.working(); }));
    EXPECT_EQ(form.error(), "That email and password don't match. Leave the password empty to get a sign-in link.");
    // A sign-out is a notice too, but not a sign-in.
    const int before = int(signedIn.count());
    Account::signOut();
    QCoreApplication::processEvents();
    EXPECT_EQ(signedIn.count(), before);
}

} // namespace
} // namespace lumivale::test
