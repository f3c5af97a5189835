/*
 * Drives the album sharing sheet, its view and its sign-in form against a fake cloud. A test signs
 * in, may queue faults for chosen requests, starts work that goes on in the background, waits
 * until the sheet has settled, and then compares it with what the cloud holds. Clipboard and
 * browser are callbacks that write into two strings of the fixture. The signed-in account is
 * shared by the whole process, so a sign-in or sign-out made directly on Account also reaches
 * sheets that are already open.
 */
#include "sheets/ShareSheet.h"

#include "fixtures/FixtureImages.h"
#include "model/ModelTestSupport.h"
#include "model/Settings.h"
#include "sharing/AlbumSharer.h"
#include "sharing/SharingFixture.h"
#include "app/LumivaleApp.h"
#include "controls/PlainToolTip.h"
#include "model/FileManager.h"
#include "sheets/AlbumListModel.h"
#include "sheets/AlbumRowDelegate.h"
#include "sheets/ShareSheetView.h"
#include "sheets/SignInForm.h"
#include "support/EventWait.h"

#include <QJsonObject>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolTip>

namespace lumivale::test {
namespace {

template <class Done>
bool eventually(Done done) {
    // Returns whether the condition came true within the limit. Callers that go on to read the
    // awaited state wrap it in ASSERT_TRUE, which ends the test instead of letting it read
    // something that never settled.
    return lumivale::testing::waitUntil(done, 60000);
}

// The drawn album list of a sheet on screen, and where a row's parts lie in its viewport.
struct AlbumListOnScreen {
    // Not owned, and null if the view has no list, so tests assert the pointer before they call
    // anything below.
    QListView* list;

    int rows() const { return list->model()->rowCount(); }
    // The cast is unchecked: it relies on the list showing an AlbumListModel directly, and a proxy
    // model put in between would make it undefined behaviour.
    AlbumListModel& model() const { return *static_cast<AlbumListModel*>(list->model()); }
    // Computes the rectangles anew at each call. They depend on the scroll position, on the copy
    // button's current text ("Copy Link" or "Copied") and on whether the row is an album left
    // online, so a result must not be kept across a scroll or a click.
    AlbumRowDelegate::Parts parts(int row) const {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return AlbumRowDelegate::parts(rect, model().copyTitle(row), model().leftOnline(row));
    }
    // Rows are painted and have no widgets of their own, so the click goes to the viewport at the
    // centre of the part. The row has to be scrolled into view first.
    void click(const QRect& part) const { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, part.center()); }
    // The tooltip a pointer resting at the point would show.
    QString tip(const QPoint& at) const {
        // Sending the help event directly skips the hover delay. QToolTip::text() then returns
        // what is on screen, so the event has to be handled before it is read.
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        return QToolTip::text();
    }
};

class ShareSheetFlow : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        // A file in the test's own temporary directory, so no test sees a name or choice that
        // another one stored.
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.ini")));
    }

    QList<Photo> photos(int n) {
        QList<Photo> list;
        for (int i = 0; i < n; ++i) {
            Photo p;
            p.id = QStringLiteral("P%1").arg(i);
            p.path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            // Sharing reads the files, so they have to be real images. The check sits in the
            // helper, where a failed write shows up as itself and not as a puzzling upload error
            // later.
            EXPECT_TRUE(fixtures::writeJPEG(p.path, 96, 64));
            list << p;
        }
        return list;
    }

    // An empty photo list puts the sheet into list mode, with "Shared albums", "Done" and no share
    // button; any photos put it into share mode. The callbacks capture the fixture and the
    // settings are passed as a raw pointer, so the fixture has to outlive what uses them.
    std::unique_ptr<ShareSheet> sheet(const QList<Photo>& list, const QString& suggested = QStringLiteral("Trip")) {
        ShareSheet::Services services;
        services.settings = settings.get();
        services.copyText = [this](const QString& text) { copied = text; };
        services.openURL = [this](const QString& url) { opened = url; };
        services.temporaryFolder = dir.path();
        return std::make_unique<ShareSheet>(list, QHash<QString, EditRecipe>(), suggested, services);
    }

    // An app model with scripted dialogs, a fake trash and a fake volume watch, for the tests that
    // need a view. Its settings go to model.ini, apart from the settings.ini that the sheet itself
    // is given, and its catalog lives in the temporary directory too.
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
        // The row belongs to whoever is signed in, so signIn() has to come first. The request asks
        // the server to leave an existing row with the same id alone instead of failing on it.
        Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums?on_conflict=id"), QJsonValue(row),
                             QStringLiteral("resolution=ignore-duplicates"));
    }

    // Declared before the settings and so destroyed after them, which keeps the directory in place
    // while the settings object goes away.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    // Holds just the latest copied text, as the string for opened addresses holds the latest
    // address. Neither is cleared between steps, so a check is telling only if the expected value
    // differs from the one before.
    QString copied;
    QString opened;
};

TEST_F(ShareSheetFlow, TextsFollowTheState) {
    signIn();
    auto one = sheet(photos(1));
    EXPECT_EQ(one->headerTitle(), "Share an album");
    EXPECT_EQ(one->shareButtonTitle(), "Share 1 Photo");
    EXPECT_EQ(one->dismissTitle(), "Cancel");
    // Spaces and a tab count as no title, so the share button is off even though there is a photo
    // to share.
    one->setTitle(QStringLiteral(" \t "));
    EXPECT_FALSE(one->shareButtonEnabled());
    EXPECT_EQ(one->headerEmail(), "a@example.com");
    auto two = sheet(photos(2));
    EXPECT_EQ(two->shareButtonTitle(), "Share 2 Photos");
    // The same class without photos: the header, the dismiss button and the missing share button
    // all follow from the empty list.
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
    // The default locale belongs to the whole process. It is pinned so the date reads "Mar 1,
    // 2025" on any machine and restored afterwards, as later tests would otherwise inherit it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ShareSheet::albumDetail(album), "1 photo · Mar 1, 2025");
    album.count = 2;
    EXPECT_EQ(ShareSheet::albumDetail(album), "2 photos · Mar 1, 2025");
    QLocale::setDefault(before);
    album.folder = QStringLiteral("Trips");
    // The folder comes last in the line. Just the ending is compared, because the machine's own
    // locale is back and the date may now be written differently.
    EXPECT_TRUE(ShareSheet::albumDetail(album).endsWith(" · Trips"));
    EXPECT_EQ(ShareSheet::removeTitle(album), "Take “Summer” offline?");
}

TEST_F(ShareSheetFlow, SharesListsCopiesAndRemoves) {
    signIn();
    // Saved before the sheet is shown, so that the sheet can fill its name field from the profile
    // while it loads.
    Account::saveProfile(QStringLiteral("Studio North"), false);
    auto s = sheet(photos(2));
    s->shown();
    EXPECT_EQ(s->title(), "Trip");
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_EQ(s->by(), "Studio North"); // filled from the profile
    s->setTitle(QStringLiteral("  Trip to the coast  "));
    // The spaces around the title are still there at this point; the created album has to carry
    // the trimmed "Trip to the coast".
    s->startSharing();
    EXPECT_TRUE(s->working());
    // Read before the test runs the event loop again, so the progress is still its starting value,
    // 0 of 2.
    EXPECT_EQ(s->progress(), (ShareProgress{0, 2, "Starting"}));
    ASSERT_TRUE(eventually([&] { return !s->working(); }));
    ASSERT_TRUE(s->created().has_value()) << s->error().value_or(QString()).toStdString();
    EXPECT_EQ(s->created()->title, "Trip to the coast");
    EXPECT_EQ(s->onlineLine(), "2 photos are online");
    // Nothing in the test asked for a copy: a finished share puts its own link on the clipboard,
    // which is why the album's copy button already reads "Copied".
    EXPECT_EQ(copied, s->created()->pageURL());
    EXPECT_EQ(s->copyTitle(*s->created()), "Copied");
    EXPECT_EQ(s->dismissTitle(), "Done");
    // After a share the sheet loads its list again. Waiting for a non-empty list as well keeps the
    // check from looking in before that load has delivered.
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums() && !s->albums().empty(); }));
    EXPECT_EQ(s->albums().front().id, s->created()->id);

    s->removeAlbum(*s->created());
    // Removing the album clears the created one and loads the list again, so the wait covers both,
    // not just the empty list.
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
    // Destroys the sheet in the middle of its share. The share has to finish without touching it,
    // and from here on the cloud's rows are the one place where progress can be seen; the status
    // "live" marks the finished album.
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
    // Stopped right after the start, with no events run in between. The outcome is reported
    // through error(), although the user asked for it.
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
    // The fault is good for two requests, one for each of the sheets below. Both loads fail in the
    // same way, and just the sheet in list mode says so, with the message taken from the response
    // body.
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
    // Shares a real album without the sheet and gets it back finished, so that what the row opens
    // and copies can be compared with the album's own page address.
    const SharedAlbum album = AlbumSharer::share(items, {QStringLiteral("Coast"), {}, false}, [](const ShareProgress&) {}, nullptr, where);

    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.show();
    AlbumListOnScreen list{view.findChild<QListView*>()};
    ASSERT_TRUE(list.list);
    ASSERT_TRUE(eventually([&] { return list.rows() == 1 && list.list->isVisible(); }));
    // The expected tip goes through plainToolTip as well, the form in which the app hands plain
    // text to Qt's tooltips.
    EXPECT_EQ(list.tip(list.parts(0).open.center()), plainToolTip(QStringLiteral("Open the album")));
    list.click(list.parts(0).open);
    EXPECT_EQ(opened, album.pageURL());
    EXPECT_EQ(list.model().copyTitle(0), "Copy Link");
    list.click(list.parts(0).copy);
    EXPECT_EQ(copied, album.pageURL());
    // The click changes the row's own state: the button reads "Copied", which may also give it
    // another width, so its rectangle is asked for again at the next click.
    EXPECT_EQ(list.model().copyTitle(0), "Copied");
    // The list keeps room for its row.
    EXPECT_GE(list.list->viewport()->height(), AlbumRowDelegate::rowHeight());
    // Return belongs to the default button: on "Done" it does not close the sheet.
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Done")) QTest::keyClick(b, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());

    // The question waits without blocking, in the app's alert look; Cancel leaves the album, Remove
    // Album takes it offline.
    const auto question = [&view]() -> QMessageBox* {
        // A box that was closed can stay a child of the view until Qt deletes it, so a hidden one
        // does not count as an open question.
        for (QMessageBox* box : view.findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    };
    // Opens the question from the row, checks its content and presses the button with the given
    // text. A failed ASSERT in here leaves the lambda and not the test, so the checks after each
    // call still run.
    const auto answer = [&](const QString& text) {
        list.click(list.parts(0).remove);
        ASSERT_TRUE(eventually([&] { return question() != nullptr; }));
        QMessageBox* box = question();
        EXPECT_EQ(box->text(), "Take “Coast” offline?");
        EXPECT_FALSE(box->iconPixmap().isNull());
        ASSERT_TRUE(view.sheet().confirmRemove());
        EXPECT_EQ(view.sheet().confirmRemove()->id, album.id);
        // Qt may put a mnemonic marker into a button's text, as in "&Cancel", so it is stripped
        // before comparing.
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == text) b->click();
        ASSERT_TRUE(eventually([&] { return question() == nullptr; }));
        EXPECT_FALSE(view.sheet().confirmRemove());
    };
    answer(QStringLiteral("Cancel"));
    // Gives a removal that Cancel had wrongly set off the chance to start before the albums are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud->albums().size(), 1u);
    answer(QStringLiteral("Remove Album"));
    ASSERT_TRUE(eventually([&] { return view.sheet().albums().empty() && !view.sheet().loadingAlbums(); }));
    EXPECT_TRUE(cloud->albums().empty());
    // The model follows the sheet down to no rows, and the empty list is hidden instead of staying
    // as a blank box.
    EXPECT_EQ(list.rows(), 0);
    EXPECT_FALSE(list.list->isVisible());
}

TEST_F(ShareSheetFlow, TitlesArePlainTextAndLongOnesFitTheList) {
    signIn();
    // 511 characters, far wider than any row, with a recognisable start and end.
    const QString longTitle = QStringLiteral("Summer ") + QString(500, QLatin1Char('x')) + QStringLiteral(" end");
    addLiveAlbum(QStringLiteral("bold000000000000000001"), QStringLiteral("<b>bold</b>"));
    addLiveAlbum(QStringLiteral("long000000000000000002"), longTitle);
    addLiveAlbum(QStringLiteral("imgs000000000000000003"), QStringLiteral("<img src=\"/etc/passwd\">") + QString(200, QLatin1Char('y')));
    // The number is padded to 18 digits, so the nine ids differ in their last digit. Together with
    // the three above this makes the twelve rows awaited below.
    for (int i = 0; i < 9; ++i) addLiveAlbum(QStringLiteral("more%1").arg(i, 18, 10, QLatin1Char('0')), longTitle + QString::number(i));
    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.show();
    AlbumListOnScreen list{view.findChild<QListView*>()};
    ASSERT_TRUE(list.list);
    ASSERT_TRUE(eventually([&] { return list.rows() == 12 && list.list->isVisible(); }));

    // Markup in a title, a name or a server's sentence is shown as typed, in the rows and their tips.
    for (QLabel* label : view.findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    // The row is looked up by its title. All twelve albums carry the same creation time, so their
    // order is nothing to rely on.
    int bold = -1;
    for (int row = 0; row < list.rows(); ++row)
        if (list.model().album(row).title == QStringLiteral("<b>bold</b>")) bold = row;
    ASSERT_GE(bold, 0);
    // Brought into view before its tooltip is asked for, as the point lies in viewport
    // coordinates.
    list.list->scrollTo(list.model().index(bold, 0));
    EXPECT_EQ(list.tip(list.parts(bold).texts.center()), plainToolTip(QStringLiteral("<b>bold</b>")));

    // Every row's buttons stay inside the list, which never scrolls sideways and is as tall as its limit
    // allows; the texts keep room.
    EXPECT_FALSE(list.list->horizontalScrollBar()->isVisible());
    // Just the horizontal positions are checked, and these hold for rows scrolled out of sight
    // too. A title that took too much room would push the buttons past the right edge or run in
    // under the copy button.
    for (int row = 0; row < list.rows(); ++row) {
        const AlbumRowDelegate::Parts parts = list.parts(row);
        EXPECT_LE(parts.remove.right(), list.list->viewport()->width());
        EXPECT_GT(parts.texts.width(), 100);
        EXPECT_LT(parts.texts.right(), parts.copy.left());
    }
    EXPECT_EQ(list.list->height(), 420);

    // The removal question shows the title as typed too.
    list.click(list.parts(bold).remove);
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

TEST_F(ShareSheetFlow, ManyAlbumsAreDrawnRowsNotWidgets) {
    signIn();
    cloud->addAlbums(QStringLiteral("a@example.com"), 3000);
    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.show();
    AlbumListOnScreen list{view.findChild<QListView*>()};
    ASSERT_TRUE(list.list);
    ASSERT_TRUE(eventually([&] { return list.rows() == 3000; }));
    // The sheet holds as many widgets as with a handful of albums.
    EXPECT_LT(view.findChildren<QWidget*>().size(), 150);
    list.list->scrollToBottom();
    const int last = list.rows() - 1;
    EXPECT_EQ(list.model().album(last).title, "Album 1"); // oldest last
    // Eight characters include the space after "photo", so "1 photos" would fail, and the date
    // that follows stays out of the comparison.
    EXPECT_EQ(list.model().detail(last).left(8), "1 photo ");
    list.click(list.parts(last).copy);
    EXPECT_EQ(copied, list.model().album(last).pageURL());
}

// What a tooltip shows, read the way Qt reads it (as markup when it looks like markup), and whether it
// shows anything but text: an image, which Qt loads from its path, or a link.
struct ShownToolTip {
    QString text;
    bool moreThanText = false;
};

// Lays the tip out in a text document as the tooltip would and walks it piece by piece. An image
// inside markup forms a fragment of its own whose format says so, and a link marks the format of
// its text, so neither can hide in the plain text.
ShownToolTip shownToolTip(const QString& tip) {
    QTextDocument document;
    // The same guess that Qt makes for text of unspecified format: markup if it looks like markup,
    // otherwise plain.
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
    // 201 more characters make each title too wide for its row, so the elided form is what gets
    // drawn in all cases.
    const QString tail = QStringLiteral(" ") + QString(200, QLatin1Char('x'));
    // Tags and entities stay as typed, and so do the two spaces in a row. A run of line breaks
    // becomes one space, so "two\r\n\r\nline" reads "two line". The invisible direction marks are
    // dropped: U+202E would make "gpj.exe" appear as "exe.jpg", hiding what the name really ends
    // in.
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
    // The address is shown in the sheet's header, so it carries markup as well.
    const QString email = QStringLiteral("<img src=\"%1\">@example.com").arg(picture);
    signIn(email);
    int n = 0;
    for (const auto& c : cases) {
        FakeCloud::AlbumRow row;
        row.id = QStringLiteral("hostile%1").arg(n++, 15, 10, QLatin1Char('0'));
        row.title = c.title;
        // The folder repeats the title, which brings the same text into the detail line and its
        // tooltip.
        row.folder = c.title;
        row.photoCount = 2;
        cloud->addAlbum(email, row);
    }
    const auto appModel = model();
    ShareSheetView view(*appModel, true, viewServices());
    view.resize(480, 700);
    view.show();
    AlbumListOnScreen list{view.findChild<QListView*>()};
    ASSERT_TRUE(list.list);
    ASSERT_TRUE(eventually([&] { return list.rows() == int(std::size(cases)) && list.list->isVisible(); }));
    // Lets the list take its final size before rows are measured.
    QCoreApplication::processEvents();
    const auto* delegate = qobject_cast<AlbumRowDelegate*>(list.list->itemDelegate());
    ASSERT_TRUE(delegate);

    for (QLabel* label : view.findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    // Set by an exact match with one label, so an address that was cut or turned into markup would
    // not pass.
    bool emailShown = false;
    // The backend keeps addresses in lower case.
    for (QLabel* label : view.findChildren<QLabel*>()) emailShown = emailShown || label->text() == email.toLower();
    EXPECT_TRUE(emailShown);

    for (const auto& c : cases) {
        int rows = 0;
        for (int row = 0; row < list.rows(); ++row) {
            if (list.model().album(row).title != c.title) continue;
            // Counts the rows that were examined. Without the check after the loop, a title
            // missing from the list would skip all the checks in here and pass.
            ++rows;
            list.list->scrollTo(list.model().index(row, 0));
            const AlbumRowDelegate::Parts parts = list.parts(row);
            // The lines as the delegate paints them, already shortened to the width the texts have
            // in this row.
            const AlbumRowDelegate::Lines drawn = delegate->lines(row, parts.texts.width());
            const QString detail = list.model().detail(row);
            // detail() keeps the folder as it was written, line breaks included; the one-line form
            // is the business of detailLine().
            ASSERT_TRUE(detail.endsWith(QStringLiteral(" · ") + c.title)) << detail.toStdString();
            // Drops the last " · " field, the folder as written, and puts the one-line form in its
            // place: the photo count and the date stay, and the folder follows as shown.
            const QString detailLine = detail.section(QStringLiteral(" · "), 0, -2) + QStringLiteral(" · ") + c.shown;
            EXPECT_EQ(list.model().titleLine(row), c.shown);
            EXPECT_EQ(list.model().detailLine(row), detailLine);
            EXPECT_EQ(list.model().data(list.model().index(row, 0), Qt::DisplayRole).toString(), c.shown);
            // One line each, elided in the middle, the whole of it in the tooltip exactly as written.
            const struct {
                // The drawn text, the whole line it stands for, and a point to hover over: 3
                // pixels inside the top edge for the title and 3 above the bottom edge for the
                // detail, so that each point falls on its own line.
                QString drawn, line;
                QPoint at;
            } shownLines[] = {{drawn.title, c.shown, parts.texts.topLeft() + QPoint(parts.texts.width() / 2, 3)},
                              {drawn.detail, detailLine, parts.texts.bottomLeft() + QPoint(parts.texts.width() / 2, -3)}};
            for (const auto& l : shownLines) {
                EXPECT_FALSE(l.drawn.contains(QLatin1Char('\n'))) << c.shown.toStdString();
                // U+2026 is the ellipsis. What stands before it has to begin the whole line and
                // what stands after it has to end the line, so the text is shortened in the middle
                // and not altered anywhere else.
                EXPECT_TRUE(l.drawn.contains(QChar(0x2026))) << l.drawn.toStdString();
                EXPECT_TRUE(l.line.startsWith(l.drawn.section(QChar(0x2026), 0, 0))) << l.drawn.toStdString();
                EXPECT_TRUE(l.line.endsWith(l.drawn.section(QChar(0x2026), 1))) << l.drawn.toStdString();
                const ShownToolTip tip = shownToolTip(list.tip(l.at));
                EXPECT_EQ(tip.text, l.line) << c.shown.toStdString();
                // The tip shows the full line as text, so no picture is loaded from a path in a
                // title and no link is offered.
                EXPECT_FALSE(tip.moreThanText) << c.shown.toStdString();
            }
        }
        EXPECT_EQ(rows, 1) << c.shown.toStdString();
        SharedAlbum album;
        album.title = c.title;
        // The question uses the one-line form as well, so a title with line breaks can't push the
        // rest of the sentence out of place.
        EXPECT_EQ(ShareSheet::removeTitle(album), QStringLiteral("Take “") + c.shown + QStringLiteral("” offline?"));
    }
}

TEST_F(ShareSheetFlow, ASessionTheServerStopsTakingSignsTheSheetOutWithTheReason) {
    signIn();
    auto s = sheet({}, QString());
    // A first load that succeeds shows that the session was good, so the sign-out below has to
    // come from the refusals.
    s->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    ASSERT_TRUE(s->signedIn());
    // The backend no longer knows the token (a restart) and refuses the refresh as well.
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {401, R"({"message":"JWT expired"})", 0, false, 1, 0});
    // The 401 on the list leads to an attempt to renew the token; it is the refusal of that
    // renewal that ends the session.
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {400, R"({"msg":"Invalid Refresh Token"})", 0, false, 1, 0});
    s->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_FALSE(s->signedIn());
    // The session ends for the whole app and not just for this sheet.
    EXPECT_FALSE(Account::isSignedIn());
    EXPECT_TRUE(s->albums().empty());
    EXPECT_EQ(s->error(), AccountError::sessionEndedMessage());

    // Signing in again here ends that state and its sentence.
    signIn();
    // There is no view here whose form could report the sign-in, so the test tells the sheet
    // itself.
    s->signedInHere();
    EXPECT_FALSE(s->error());
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    EXPECT_TRUE(s->signedIn());

    // Signed out elsewhere before a share: the sheet goes to the sign-in form with the reason, which a
    // sign-in clears.
    auto share = sheet(photos(1));
    // The sheet was built while signed in, so it is the share that has to find the account gone
    // and send the sheet to the form.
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
    // A hidden label keeps its text, so a match counts just when the label is also visible.
    const auto shows = [&view](const QString& text) {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text && label->isVisible()) return true;
        return false;
    };
    // The server stops taking the session and refuses its renewal: the reason shows over the form.
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {401, R"({"message":"JWT expired"})", 0, false, 1, 0});
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {400, R"({"msg":"Invalid Refresh Token"})", 0, false, 1, 0});
    view.sheet().refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !view.sheet().signedIn() && !view.sheet().loadingAlbums(); }));
    EXPECT_TRUE(shows(AccountError::sessionEndedMessage()));
    // A sign-in heard by the sheet's form ends that state: the sentence goes, and the keys land on the
    // sheet, not on the form that was hidden.
    signIn();
    // The test does not call signedInHere() this time: the form in the view has to hear of the
    // sign-in and pass it on.
    ASSERT_TRUE(eventually([&] { return view.sheet().signedIn(); }));
    EXPECT_FALSE(shows(AccountError::sessionEndedMessage()));
    // focusWidget() is the child that would take the keys even if the window is not active, so the
    // check does not depend on the desktop. The cast gives null for anything but a push button,
    // such as the form's fields.
    auto* focused = qobject_cast<QPushButton*>(view.focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(), "Done");
    // A sign-out elsewhere (Preferences) is no failure: the form shows, with no sentence and no address.
    Account::signOut();
    ASSERT_TRUE(eventually([&] { return !view.sheet().signedIn(); }));
    EXPECT_FALSE(shows(AccountError::sessionEndedMessage()));
    EXPECT_FALSE(shows("a@example.com"));
}

TEST_F(ShareSheetFlow, TheSheetFollowsTheOneSession) {
    signIn();
    cloud->addAlbums(QStringLiteral("a@example.com"), 2);
    auto s = sheet({}, QString());
    s->shown();
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums() && s->albums().size() == 2; }));
    EXPECT_EQ(s->headerEmail(), "a@example.com");
    // Another account signed in elsewhere: its address, and none of the first account's albums.
    signIn(QStringLiteral("b@example.com"));
    // Delivers the account notices first. Otherwise the wait could look at a sheet that has not
    // heard of the switch yet and is not loading anything.
    drainNotices();
    ASSERT_TRUE(eventually([&] { return s->headerEmail() == QStringLiteral("b@example.com") && !s->loadingAlbums(); }));
    EXPECT_TRUE(s->albums().empty());
    // The empty-list sentence needs a signed-in account, a finished load, no albums and no error.
    // The checks that follow take away the account and then the clean load, and the sentence has
    // to go both times.
    EXPECT_TRUE(s->showsNothingShared());
    // Signed out elsewhere: the sheet is signed out too.
    Account::signOut();
    ASSERT_TRUE(eventually([&] { return !s->signedIn(); }));
    EXPECT_TRUE(s->headerEmail().isEmpty());
    EXPECT_FALSE(s->showsNothingShared());

    // A list error takes the place of the empty-list sentence.
    signIn();
    s->signedInHere();
    ASSERT_TRUE(eventually([&] { return !s->loadingAlbums(); }));
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {500, R"({"message":"list broke"})", 0, false, 1, 0});
    auto empty = sheet({}, QString());
    empty->refreshAlbums();
    ASSERT_TRUE(eventually([&] { return !empty->loadingAlbums(); }));
    EXPECT_EQ(empty->error(), "list broke");
    EXPECT_FALSE(empty->showsNothingShared());
}

TEST_F(ShareSheetFlow, OpeningTheSheetAsksForTheListAndProfileOnce) {
    struct Case {
        const char* name;
        int secondsLater; // the token's age when the sheet opens
    };
    // At 3590 seconds the token is renewed while the sheet opens. Whatever that renewal sets off
    // must not lead to a second request for the list or the profile.
    for (const Case c : {Case{"fresh token", 0}, Case{"token renewed on the way", 3590}}) {
        signIn();
        // Both passes use the same settings object, so the value is emptied again and nothing the
        // first pass stored carries over.
        settings->setValue(QStringLiteral("shareBy"), QString());
        advance(c.secondsLater);
        // Cleared after signing in and before the view exists, so that just the requests made by
        // opening the sheet are counted.
        cloud->clearRequests();
        const auto appModel = model();
        ShareSheetView view(*appModel, false, viewServices());
        view.show();
        ASSERT_TRUE(eventually([&] { return !view.sheet().loadingAlbums(); })) << c.name;
        // The load is over by now. These extra rounds give a late second request time to be sent
        // before the counting starts.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        int lists = 0, profiles = 0;
        for (const auto& r : cloud->requests()) {
            // A match adds 1 and anything else 0. The "?select" in the prefix keeps other calls on
            // the same table out of the count.
            lists += r.target.startsWith(QStringLiteral("/rest/v1/lv_albums?select"));
            profiles += r.target.startsWith(QStringLiteral("/rest/v1/lv_profiles?select"));
        }
        EXPECT_EQ(lists, 1) << c.name;
        EXPECT_EQ(profiles, 1) << c.name;
    }
}

TEST_F(ShareSheetFlow, AFailedRollbackIsSaidAndTheAlbumListed) {
    signIn();
    // The web uploads are slow, and the site can't delete albums just now.
    cloud->fail(QStringLiteral("PUT /albums"), {0, {}, 3, false, 100, 0, true});
    // Three tries in the rollback, and one more when the list loads after it.
    cloud->fail(QStringLiteral("POST /api/delete-album"), {500, R"({"error":"Delete failed"})", 0, false, 4, 0});
    auto s = sheet(photos(2));
    s->setTitle(QStringLiteral("Slow"));
    // Started, then stopped once its album is made and its uploads have begun.
    const auto startAndStopWhileUploading = [&] {
        s->startSharing();
        const bool uploading = eventually([&] {
            // The request for upload tokens is the sign that there is something to roll back: a
            // stop before it could end with no album made at all.
            for (const auto& r : cloud->requests())
                if (r.target.startsWith(QStringLiteral("/api/upload-tokens"))) return true;
            return false;
        });
        s->stopSharing();
        return uploading;
    };
    ASSERT_TRUE(startAndStopWhileUploading());
    ASSERT_TRUE(eventually([&] { return !s->working() && !s->loadingAlbums(); }));
    EXPECT_TRUE(s->error().value_or(QString()).startsWith(QStringLiteral("Stopped. The half-made album couldn't be taken offline: Delete failed. It's listed")))
        << s->error().value_or(QString()).toStdString();
    // The half-made album goes into a list of its own with a different detail line, and the
    // ordinary list stays empty.
    ASSERT_EQ(s->leftOnline().size(), 1u);
    EXPECT_EQ(s->leftOnline()[0].title, "Slow");
    EXPECT_TRUE(s->albums().empty());
    EXPECT_EQ(ShareSheet::leftOnlineDetail(s->leftOnline()[0]).left(19), "Not taken offline ·");
    // Taken offline from its row; the sentence then says nothing is left.
    cloud->clearFaults();
    // With the faults cleared the same removal call that serves ordinary albums works on this row,
    // and the uploaded files go with it.
    s->removeAlbum(s->leftOnline()[0]);
    ASSERT_TRUE(eventually([&] { return s->leftOnline().empty() && !s->loadingAlbums(); }));
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_TRUE(cloud->blobPaths().isEmpty());
    EXPECT_EQ(s->error(), "Stopped. Nothing was left online.");

    // The list load after the share tries it again; when that goes through, so does the sentence.
    cloud->fail(QStringLiteral("PUT /albums"), {0, {}, 3, false, 100, 0, true});
    // Three failures use up the tries of the rollback, so the retry that comes with the list load
    // is the first to go through; with four, as above, it failed as well.
    cloud->fail(QStringLiteral("POST /api/delete-album"), {500, R"({"error":"Delete failed"})", 0, false, 3, 0});
    // The helper searches the recorded requests for the token call. The one from the first round
    // would end its wait at once and stop the second share too early.
    cloud->clearRequests();
    ASSERT_TRUE(startAndStopWhileUploading());
    ASSERT_TRUE(eventually([&] { return !s->working() && !s->loadingAlbums(); }));
    EXPECT_TRUE(s->leftOnline().empty());
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_EQ(s->error(), "Stopped. Nothing was left online.");
}

TEST_F(ShareSheetFlow, TheAppsQuitStopsAShareAndRollsItBackBeforeItEnds) {
    // Does nothing on purpose, so that the app under test can't open the desktop's file manager.
    struct NoFiles : FileManager {
        void showFolder(const QString&) override {}
        void revealFile(const QString&) override {}
    };
    signIn();
    cloud->fail(QStringLiteral("PUT /albums"), {0, {}, 3, false, 100, 0, true});
    LumivaleApp::Options options;
    options.environment.settings = std::make_shared<Settings>(dir.filePath(QStringLiteral("app.ini")));
    options.environment.dialogs = std::make_shared<testing::ScriptedDialogs>();
    options.environment.trash = std::make_shared<testing::FakeTrash>();
    options.environment.volumeWatch = std::make_shared<testing::FakeVolumeWatch>();
    options.environment.catalogPath = dir.filePath(QStringLiteral("app.sqlite"));
    options.environment.dailyBackup = false;
    options.files = std::make_shared<NoFiles>();
    // Built before the share starts and alive until the loop has ended, because the stopping at
    // quit is what it is here for.
    LumivaleApp app(options);
    auto s = sheet(photos(2));
    s->setTitle(QStringLiteral("Quit"));
    s->startSharing();
    // Waits until the album exists in the cloud, so the quit falls into the upload and there is an
    // album to take back.
    ASSERT_TRUE(eventually([&] { return !cloud->albums().empty(); }));
    // File › Quit, a closed window, SIGTERM and SIGINT all end in quit().
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // Read without waiting: the rollback has to be finished by the time exec() returns, as a real
    // process would be gone after that.
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_TRUE(AlbumSharer::albumsLeftOnline().empty());
}

TEST_F(ShareSheetFlow, QuittingStopsAShareAndRollsItBack) {
    signIn();
    cloud->fail(QStringLiteral("PUT /albums"), {0, {}, 3, false, 100, 0, true});
    auto s = sheet(photos(2));
    s->setTitle(QStringLiteral("Quit"));
    s->startSharing();
    ASSERT_TRUE(eventually([&] { return !cloud->albums().empty(); }));
    // The same ending without an app object. True means that the shares ended within the time
    // given, and the cloud is again checked at once, not awaited.
    EXPECT_TRUE(ShareSheet::endSharesAtQuit(8000));
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_TRUE(AlbumSharer::albumsLeftOnline().empty());
    // Nothing is left to end at the next quit.
    EXPECT_TRUE(ShareSheet::endSharesAtQuit(0));
}

TEST_F(ShareSheetFlow, SignInFormSendsALinkAndHearsTheSignIn) {
    SignInForm form;
    QSignalSpy signedIn(&form, &SignInForm::signedIn);
    form.setEmail(QStringLiteral("nobody"));
    EXPECT_FALSE(form.buttonEnabled());
    // Submitting is refused by the form itself and not just by the disabled button, so an unusable
    // address starts no request.
    form.submit();
    EXPECT_FALSE(form.working());
    form.setEmail(QStringLiteral("  A@Example.COM \n"));
    EXPECT_EQ(form.buttonTitle(), "Email Me a Sign-In Link");
    // The password decides what the button does: with one it signs in, and without one it asks for
    // a link by mail.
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

    // Goes back to asking but keeps the address, so that it can be corrected instead of typed
    // again.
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
    // Delivers the sign-out notice before the count is compared. Without this the check would pass
    // because nothing had arrived yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(signedIn.count(), before);
}

} // namespace
} // namespace lumivale::test
