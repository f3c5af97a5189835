#include "sheets/ShareSheet.h"

#include "controls/ElidedLabel.h"
#include "fixtures/FixtureImages.h"
#include "model/ModelTestSupport.h"
#include "model/Settings.h"
#include "sharing/AlbumSharer.h"
#include "sharing/SharingFixture.h"
#include "sheets/ShareSheetView.h"
#include "sheets/SignInForm.h"
#include "support/EventWait.h"

#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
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

    std::unique_ptr<AppModel> model() {
        AppModel::Environment env;
        env.settings = std::make_shared<Settings>(dir.filePath(QStringLiteral("model.ini")));
        env.dialogs = std::make_shared<testing::ScriptedDialogs>();
        env.trash = std::make_shared<testing::FakeTrash>();
        env.volumeWatch = std::make_shared<testing::FakeVolumeWatch>();
        env.catalogPath = dir.filePath(QStringLiteral("catalog.sqlite"));
        env.dailyBackup = false;
        return std::make_unique<AppModel>(env);
    }

    ShareSheet::Services viewServices() {
        ShareSheet::Services services;
        services.settings = settings.get();
        services.openURL = [this](const QString& url) { opened = url; };
        services.copyText = [this](const QString& text) { copied = text; };
        return services;
    }

    // A live album row of the signed-in user, as an older app's albums are brought over.
    static void addLiveAlbum(const QString& id, const QString& title) {
        QJsonObject row;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("title"), title);
        row.insert(QStringLiteral("status"), QStringLiteral("live"));
        row.insert(QStringLiteral("photo_count"), 3);
        row.insert(QStringLiteral("created_at"), QStringLiteral("2025-03-01T12:00:00Z"));
        Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums?on_conflict=id"), QJsonValue(row),
                             QStringLiteral("resolution=ignore-duplicates"));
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
    // The date in the abbreviated style, as the Info tab writes it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ShareSheet::albumDetail(album), "1 photos · Mar 1, 2025");
    QLocale::setDefault(before);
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

    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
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

TEST_F(ShareSheetFlow, TitlesArePlainTextAndLongOnesFitTheList) {
    signIn();
    const QString longTitle = QStringLiteral("Summer ") + QString(500, QLatin1Char('x')) + QStringLiteral(" end");
    addLiveAlbum(QStringLiteral("bold000000000000000001"), QStringLiteral("<b>bold</b>"));
    addLiveAlbum(QStringLiteral("long000000000000000002"), longTitle);
    for (int i = 0; i < 10; ++i) addLiveAlbum(QStringLiteral("more%1").arg(i, 18, 10, QLatin1Char('0')), longTitle + QString::number(i));
    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.show();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const auto trashButtons = [&view] {
        QList<QToolButton*> found;
        for (QToolButton* b : view.findChildren<QToolButton*>())
            if (b->toolTip() == QStringLiteral("Take this album offline") && b->isVisible()) found << b;
        return found;
    };
    ASSERT_TRUE(eventually([&] { return trashButtons().size() == 12 && trashButtons().front()->parentWidget()->height() > 0; }));

    // Markup in a title, a name or a server's sentence is shown as typed.
    for (QLabel* label : view.findChildren<QLabel*>())
        if (!label->text().isEmpty()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    QStringList titles;
    for (ElidedLabel* label : view.findChildren<ElidedLabel*>()) titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("<b>bold</b>")));

    // Long titles shorten in the middle; every row's buttons stay inside the list, which never scrolls
    // sideways and is as tall as its limit allows.
    bool elided = false;
    for (ElidedLabel* label : view.findChildren<ElidedLabel*>()) {
        if (label->fullText() != longTitle) continue;
        elided = true;
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Summer "))) << label->text().toStdString();
        EXPECT_TRUE(label->text().endsWith(QStringLiteral(" end"))) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    }
    EXPECT_TRUE(elided);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    for (QToolButton* trash : trashButtons()) {
        const QWidget* row = trash->parentWidget();
        EXPECT_LE(trash->geometry().right(), row->width());
        EXPECT_LE(row->width(), scroll->viewport()->width());
    }
    EXPECT_EQ(scroll->height(), 420);
    const int rowHeight = trashButtons().front()->parentWidget()->height();
    EXPECT_GE(scroll->viewport()->height() / (rowHeight + 6), 420 / (rowHeight + 6));

    // The removal question shows the title as typed too.
    for (QToolButton* trash : trashButtons()) {
        auto* row = trash->parentWidget();
        bool isBold = false;
        for (ElidedLabel* label : row->findChildren<ElidedLabel*>()) isBold = isBold || label->fullText() == QStringLiteral("<b>bold</b>");
        if (isBold) trash->click();
    }
    QMessageBox* box = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (QMessageBox* b : view.findChildren<QMessageBox*>())
            if (b->isVisible()) box = b;
        return box != nullptr;
    }));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "Take “<b>bold</b>” offline?");
    box->reject();
}

// What a tooltip shows, read the way Qt reads it (as markup when it looks like markup), and whether it
// shows anything but text: an image, which Qt loads from its path, or a link.
struct ShownToolTip {
    QString text;
    bool moreThanText = false;
};

ShownToolTip shownToolTip(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) document.setHtml(tip);
    else document.setPlainText(tip);
    ShownToolTip shown{document.toPlainText()};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            shown.moreThanText = shown.moreThanText || format.isImageFormat() || format.isAnchor();
        }
    }
    return shown;
}

TEST_F(ShareSheetFlow, HostileTitlesNamesAndAddressesShowAsTypedAndOpenNothing) {
    // A real picture: a title that is read as markup would show it.
    const QString picture = dir.filePath(QStringLiteral("local.png"));
    ASSERT_TRUE(fixtures::writeJPEG(picture, 8, 8));
    const QString tail = QStringLiteral(" ") + QString(200, QLatin1Char('x'));
    const struct {
        QString title;
        QString shown; // as one line
    } cases[] = {
        {QStringLiteral("<img src=\"%1\">").arg(picture) + tail, QStringLiteral("<img src=\"%1\">").arg(picture) + tail},
        {QStringLiteral("<a href=\"https://evil.example\">Open me</a>") + tail, QStringLiteral("<a href=\"https://evil.example\">Open me</a>") + tail},
        {QStringLiteral("<b>bold</b>") + tail, QStringLiteral("<b>bold</b>") + tail},
        {QStringLiteral("&lt;i&gt; &amp;  two spaces") + tail, QStringLiteral("&lt;i&gt; &amp;  two spaces") + tail},
        {QStringLiteral("line one\nline two\r\n\r\nline three") + tail, QStringLiteral("line one line two line three") + tail},
        {QStringLiteral("F") + QChar(0x202E) + QStringLiteral("gpj.exe") + QChar(0x2066) + tail, QStringLiteral("Fgpj.exe") + tail},
    };
    const QString email = QStringLiteral("<img src=\"%1\">@example.com").arg(picture);
    signIn(email);
    int n = 0;
    for (const auto& c : cases) {
        FakeCloud::AlbumRow row;
        row.id = QStringLiteral("hostile%1").arg(n++, 15, 10, QLatin1Char('0'));
        row.title = c.title;
        row.folder = c.title;
        row.photoCount = 2;
        cloud->addAlbum(email, row);
    }
    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.resize(480, 700);
    view.show();
    ASSERT_TRUE(eventually([&] { return view.findChildren<ElidedLabel*>().size() >= qsizetype(2 * std::size(cases)); }));
    QCoreApplication::processEvents();

    for (QLabel* label : view.findChildren<QLabel*>())
        if (!label->text().isEmpty()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    bool emailShown = false;
    // The backend keeps addresses in lower case.
    for (QLabel* label : view.findChildren<QLabel*>()) emailShown = emailShown || label->text() == email.toLower();
    EXPECT_TRUE(emailShown);

    for (const auto& c : cases) {
        int titles = 0, details = 0;
        for (ElidedLabel* label : view.findChildren<ElidedLabel*>()) {
            const bool isTitle = label->fullText() == c.title;
            const bool isDetail = label->fullText().endsWith(QStringLiteral(" · ") + c.title);
            if (!isTitle && !isDetail) continue;
            (isTitle ? titles : details)++;
            const QString line = isTitle ? c.shown : label->fullText().section(QStringLiteral(" · "), 0, -2) + QStringLiteral(" · ") + c.shown;
            // One line, elided in the middle, the whole of it in the tooltip exactly as written.
            EXPECT_FALSE(label->text().contains(QLatin1Char('\n'))) << c.shown.toStdString();
            EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
            EXPECT_TRUE(line.startsWith(label->text().section(QChar(0x2026), 0, 0))) << label->text().toStdString();
            const ShownToolTip tip = shownToolTip(label->toolTip());
            EXPECT_EQ(tip.text, line) << c.shown.toStdString();
            EXPECT_FALSE(tip.moreThanText) << c.shown.toStdString();
        }
        EXPECT_EQ(titles, 1) << c.shown.toStdString();
        EXPECT_EQ(details, 1) << c.shown.toStdString();
        SharedAlbum album;
        album.title = c.title;
        EXPECT_EQ(ShareSheet::removeTitle(album), QStringLiteral("Take “") + c.shown + QStringLiteral("” offline?"));
    }
}

TEST_F(ShareSheetFlow, ASessionTheServerStopsTakingSignsTheSheetOutWithTheReason) {
    signIn();
    auto s = sheet({}, QString());
    s->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    ASSERT_TRUE(s->signedIn());
    // The backend no longer knows the token (a restart) and refuses the refresh as well.
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {401, R"({"message":"JWT expired"})", 0, false, 1, 0});
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {400, R"({"msg":"Invalid Refresh Token"})", 0, false, 1, 0});
    s->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_FALSE(s->signedIn());
    EXPECT_FALSE(Account::isSignedIn());
    EXPECT_TRUE(s->albums().empty());
    EXPECT_EQ(s->error(), AccountError::sessionEndedMessage());

    // Signing in again here ends that state and its sentence.
    signIn();
    s->signedInHere();
    EXPECT_FALSE(s->error());
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_TRUE(s->signedIn());

    // Signed out elsewhere before a share: the sheet goes to the sign-in form with the reason, which a
    // sign-in clears.
    auto share = sheet(photos(1));
    Account::signOut();
    share->setTitle(QStringLiteral("t"));
    share->startSharing();
    ASSERT_TRUE(eventually([&] { return !share->working(); }));
    EXPECT_FALSE(share->signedIn());
    EXPECT_EQ(share->error(), "Sign in to your Lumivale account to share albums.");
    signIn();
    share->signedInHere();
    EXPECT_FALSE(share->error());
}

TEST_F(ShareSheetFlow, OnScreenTheReasonShowsWhileSignedOutAndASignInClearsIt) {
    signIn();
    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.show();
    ASSERT_TRUE(eventually([&] { return !view.sheet().loadingAlbums(); }));
    const auto shows = [&view](const QString& text) {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text && label->isVisible()) return true;
        return false;
    };
    Account::signOut();
    view.sheet().refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !view.sheet().signedIn(); }));
    EXPECT_TRUE(shows("Sign in to your Lumivale account first."));
    // A sign-in heard by the sheet's form ends that state: the sentence goes, and the keys land on the
    // sheet, not on the form that was hidden.
    signIn();
    ASSERT_TRUE(eventually([&] { return view.sheet().signedIn(); }));
    EXPECT_FALSE(shows("Sign in to your Lumivale account first."));
    auto* focused = qobject_cast<QPushButton*>(view.focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(), "Done");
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
    // The link is used: once signed out again, the form asks afresh instead of waiting for it.
    EXPECT_FALSE(form.sent());
    EXPECT_NE(form.introText().left(6), "Check ");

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
