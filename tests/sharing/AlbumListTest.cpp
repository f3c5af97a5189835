/*
 * Checks how an account's shared albums are listed, deleted, kept apart from other accounts and
 * carried over from an older list on disk, and how a session outlives a restart. The fixture tests
 * sign in to a fake cloud, put rows or a legacy file in place, call AlbumSharer and compare its
 * answer with the cloud's rows and its request log. Signed-in account, legacy file and log are
 * shared state, so the order of signing in, writing the list and clearing the log decides what an
 * assertion sees. The Secret Service tests use Account and SecretStore without the fixture.
 */
#include "SharingFixture.h"

#include "sharing/AlbumSharer.h"
#include "sharing/SecretStore.h"
#include "sharing/ServerValues.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

namespace lumivale::test {
namespace {

// The legacy list and the note of its owner lie at paths that AlbumSharer chooses, and
// listAlbums() acts on what it finds there. Both are removed before and after a test, so that a
// list left by a test that ended early isn't taken in by the next one.
class AlbumList : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        QFile::remove(AlbumSharer::legacyFilePath());
        QFile::remove(AlbumSharer::legacyOwnerPath());
    }
    void TearDown() override {
        // The files go while the base fixture is still up, the reverse of the order in SetUp().
        QFile::remove(AlbumSharer::legacyFilePath());
        QFile::remove(AlbumSharer::legacyOwnerPath());
        SharingFixture::TearDown();
    }

    // An album row made the way publishing makes one, marked live.
    QString makeAlbum(const QString& title) {
        const QString id = AlbumSharer::newAlbumID();
        // The row goes in without a status and becomes live only through the PATCH below. The
        // listing asks for status=eq.live, so a row that stops after the POST doesn't show.
        QJsonObject row;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("title"), title);
        row.insert(QStringLiteral("by_name"), QString());
        Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums"), QJsonValue(row));
        QJsonObject live;
        live.insert(QStringLiteral("status"), QStringLiteral("live"));
        // The two-account test reads this 1 back at its end, to show that another account's PATCH
        // to 99 changed nothing.
        live.insert(QStringLiteral("photo_count"), 1);
        live.insert(QStringLiteral("bytes"), 10);
        live.insert(QStringLiteral("cover_url"), QStringLiteral("https://x/w/a.jpg"));
        Account::restRequest(QStringLiteral("PATCH"), QStringLiteral("lv_albums?id=eq.") + id, QJsonValue(live));
        return id;
    }

    // The file is closed when the helper returns, so the bytes are written before a listing looks
    // for them. A failed ASSERT leaves only this helper, not the test that called it.
    void writeLegacy(const QByteArray& text) {
        QFile file(AlbumSharer::legacyFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // As at the first start of this version: the list is taken as written by whoever is signed in now.
    void writeLegacyOfCurrentUser(const QByteArray& text) {
        // The owner noted is the account signed in at this moment, so a test picks the owner by
        // signing in first, or picks none by signing out.
        writeLegacy(text);
        AlbumSharer::noteLegacyOwner();
    }
};

TEST(SharedAlbumJSON, DecodesRowsByTheListingRules) {
    const QByteArray rows = R"([
        {"id":"a","title":"A","folder":"","created_at":"2025-03-01T09:30:00.123456+00:00","photo_count":3,"cover_url":null},
        {"id":"b","title":"","folder":"Trips","created_at":"2025-03-01T09:30:00Z","photo_count":1},
        {"id":"c","title":"C","folder":"","created_at":"2025-03-01","photo_count":2,"cover_url":"https://x/w/c.jpg"}])";
    const auto albums = SharedAlbum::listFromJSON(rows);
    ASSERT_EQ(albums.size(), 3u);
    const QDateTime moment(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc());
    // Digits past the millisecond are cut off: .123456 of a second becomes 123 ms.
    EXPECT_EQ(albums[0].created, moment.addMSecs(123));
    EXPECT_EQ(albums[1].created, moment);
    // A string that isn't a full timestamp doesn't fail the row: the bare date in row "c" gives
    // the current time instead. The five minutes leave room for a slow run.
    EXPECT_LT(qAbs(albums[2].created.secsTo(QDateTime::currentDateTimeUtc())), 5 * 60);
    // A cover that is null (row "a") and one that is absent (row "b") both come out as no cover.
    EXPECT_FALSE(albums[0].coverURL);
    EXPECT_FALSE(albums[1].coverURL);
    EXPECT_EQ(albums[2].coverURL, QStringLiteral("https://x/w/c.jpg"));
    EXPECT_EQ(albums[1].folder, QStringLiteral("Trips"));

    // A field of the wrong type is refused, unlike the unreadable date above: a null or absent
    // folder, a number as the date, a count in quotes. So are a top level that isn't an array,
    // empty text and an array element that isn't an object.
    const char* broken[] = {
        R"([{"id":"a","title":"A","folder":null,"created_at":"2025-03-01T09:30:00Z","photo_count":3}])",
        R"([{"id":"a","title":"A","created_at":"2025-03-01T09:30:00Z","photo_count":3}])",
        R"([{"id":"a","title":"A","folder":"","created_at":5,"photo_count":3}])",
        R"([{"id":"a","title":"A","folder":"","created_at":"2025-03-01T09:30:00Z","photo_count":"3"}])",
        R"({"id":"a"})", "", "[1]",
    };
    for (const char* text : broken) EXPECT_THROW(SharedAlbum::listFromJSON(text), std::invalid_argument) << text;

    SharedAlbum album;
    album.id = QStringLiteral("abc");
    // The second value is the site's address, and both page links are built on it. The values hold
    // for the whole process and this test has no fixture, so the build's own values are put back
    // at the end; otherwise later tests would see these hosts.
    ShareConfig::useValues({QStringLiteral("https://b.example"), QStringLiteral("https://site.example"), QStringLiteral("https://blob.example"), QStringLiteral("k"), 0});
    EXPECT_EQ(album.pageURL(), QStringLiteral("https://site.example/a/abc"));
    EXPECT_EQ(Account::accountPageURL(), QStringLiteral("https://site.example/account"));
    ShareConfig::useBuildValues();
}

TEST_F(AlbumList, ListsLiveAlbumsNewestFirstAndDeletes) {
    signIn();
    EXPECT_TRUE(AlbumSharer::listAlbums().empty());
    const QString first = makeAlbum(QStringLiteral("First"));
    const QString second = makeAlbum(QStringLiteral("Second"));
    // Posted but not set live, so the cloud now holds three rows and the listing must give two.
    QJsonObject pending;
    pending.insert(QStringLiteral("id"), QStringLiteral("pending-one"));
    pending.insert(QStringLiteral("title"), QStringLiteral("Half made"));
    Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums"), QJsonValue(pending));
    const auto albums = AlbumSharer::listAlbums();
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0].id, second);
    EXPECT_EQ(albums[1].id, first);
    // The listing is the last request made. Its exact text is pinned because the column list, the
    // live filter and the newest-first order all rest on the query.
    EXPECT_EQ(cloud->requests().back().target,
              QStringLiteral("/rest/v1/lv_albums?select=id,title,folder,created_at,photo_count,cover_url&status=eq.live&order=created_at.desc"));

    AlbumSharer::deleteAlbum(albums[0]);
    EXPECT_EQ(QJsonDocument::fromJson(cloud->requests().back().body).object().value(QStringLiteral("albumId")).toString(), second);
    EXPECT_EQ(AlbumSharer::listAlbums().size(), 1u);
    // albums is still the list from before the delete, so this asks for the same album a second
    // time and must get the server's refusal as a sentence, not a quiet success.
    EXPECT_EQ(failure([&] { AlbumSharer::deleteAlbum(albums[0]); }), QStringLiteral("That album wasn't found."));

    FakeCloud::Switches switches;
    switches.nullFolder = true;
    cloud->setSwitches(switches);
    // One row with a null folder fails the whole listing with the decoder's own exception; the
    // good row that remains isn't returned without it.
    makeAlbum(QStringLiteral("Null folder"));
    EXPECT_THROW(AlbumSharer::listAlbums(), std::invalid_argument);
}

TEST_F(AlbumList, ASecondUserNeverReachesTheFirstUsersRows) {
    signIn(QStringLiteral("a@example.com"));
    Account::saveProfile(QStringLiteral("A's studio"), true);
    const QString albumA = makeAlbum(QStringLiteral("A's album"));
    signIn(QStringLiteral("b@example.com"));

    EXPECT_TRUE(AlbumSharer::listAlbums().empty());
    EXPECT_EQ(Account::fetchProfile(), std::nullopt);
    // Changing, filling or deleting A's album does nothing to it.
    QJsonObject change;
    change.insert(QStringLiteral("status"), QStringLiteral("live"));
    change.insert(QStringLiteral("photo_count"), 99);
    // This PATCH raises no error, since it simply matches no row of B's. Its lack of effect shows
    // only at the end, where A lists the album again with a count of 1, not 99.
    Account::restRequest(QStringLiteral("PATCH"), QStringLiteral("lv_albums?id=eq.") + albumA, QJsonValue(change));
    EXPECT_THROW(AlbumSharer::requestUploadTokens(albumA, {{QStringLiteral("albums/") + albumA + QStringLiteral("/w/x.jpg"), QStringLiteral("image/jpeg")}}),
                 AccountError);
    // An album that holds nothing but an id is enough for deleteAlbum, so knowing an id must not
    // be enough to delete it.
    SharedAlbum album;
    album.id = albumA;
    EXPECT_THROW(AlbumSharer::deleteAlbum(album), AccountError);
    // Nor can B take A's id, or write A's profile row.
    QJsonObject row;
    row.insert(QStringLiteral("id"), albumA);
    row.insert(QStringLiteral("title"), QStringLiteral("mine now"));
    row.insert(QStringLiteral("status"), QStringLiteral("live"));
    // Ignoring duplicates covers only the account's own rows: an id held by another account is an
    // error. The move of the legacy list sends the same preference and relies on this difference
    // to tell a row already moved from one it can't have.
    EXPECT_THROW(Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums?on_conflict=id"), QJsonValue(row),
                                      QStringLiteral("resolution=ignore-duplicates")),
                 AccountError);
    QJsonObject profile;
    profile.insert(QStringLiteral("user_id"), cloud->userID(QStringLiteral("a@example.com")));
    profile.insert(QStringLiteral("display_name"), QStringLiteral("B was here"));
    profile.insert(QStringLiteral("share_full_size"), false);
    EXPECT_THROW(Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_profiles?on_conflict=user_id"), QJsonValue(profile),
                                      QStringLiteral("resolution=merge-duplicates")),
                 AccountError);
    // B's own tokens are for B's album folder only.
    const QString albumB = makeAlbum(QStringLiteral("B's"));
    // A path outside the album's folder is dropped from the answer without failing the request:
    // two paths are asked for and one token comes back. Asking for tokens on A's album, as above,
    // fails altogether.
    const auto granted = AlbumSharer::requestUploadTokens(albumB, {{QStringLiteral("albums/") + albumA + QStringLiteral("/w/x.jpg"), QStringLiteral("image/jpeg")},
                                                                  {QStringLiteral("albums/") + albumB + QStringLiteral("/w/x.jpg"), QStringLiteral("image/jpeg")}});
    EXPECT_EQ(granted.size(), 1);

    signIn(QStringLiteral("a@example.com"));
    const auto albums = AlbumSharer::listAlbums();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].title, QStringLiteral("A's album"));
    EXPECT_EQ(albums[0].count, 1);
    EXPECT_EQ(Account::fetchProfile(), (AccountProfile{QStringLiteral("A's studio"), true}));
}

TEST_F(AlbumList, TheLegacyListMovesIntoTheAccountOnce) {
    signIn();
    // Signing in makes requests of its own; the log is emptied so that requests()[0] further down
    // is the first row being moved.
    cloud->clearRequests();
    writeLegacyOfCurrentUser(R"([
        {"id":"L1aaaaaaaaaaaaaaaaaaaa","title":"Old one","count":4,"created":"2024-05-01T10:00:00Z","urls":["https://x/t/a.jpg","https://x/w/a.jpg"]},
        {"id":"L2aaaaaaaaaaaaaaaaaaaa","urls":["https://x/t/b.jpg","https://x/f/b.jpg"]},
        {},
        {"title":"no id"}])");
    const auto albums = AlbumSharer::listAlbums();
    EXPECT_FALSE(QFile::exists(AlbumSharer::legacyFilePath()));
    // Four entries give two rows: the empty object and the one without an id are passed over, and
    // they don't keep the file from being removed.
    ASSERT_EQ(albums.size(), 2u);
    const auto rows = cloud->albums();
    ASSERT_EQ(rows.size(), 2u);
    // Rows are told apart by id, so the test doesn't depend on the order in which the cloud holds
    // them. L1 takes its cover from the address with /w/, though the /t/ one comes first. L2 has
    // only /t/ and /f/ addresses, so it gets no cover, and a missing title and count become
    // "Photos" and 0.
    for (const auto& row : rows) {
        if (row.id == QLatin1String("L1aaaaaaaaaaaaaaaaaaaa")) {
            EXPECT_EQ(row.title, QStringLiteral("Old one"));
            EXPECT_EQ(row.photoCount, 4);
            EXPECT_EQ(row.coverURL, QStringLiteral("https://x/w/a.jpg"));
            EXPECT_EQ(row.createdAt, QStringLiteral("2024-05-01T10:00:00Z"));
        } else {
            EXPECT_EQ(row.title, QStringLiteral("Photos"));
            EXPECT_EQ(row.photoCount, 0);
            EXPECT_EQ(row.coverURL, QString());
        }
    }
    const auto migration = cloud->requests()[0];
    EXPECT_EQ(migration.target, QStringLiteral("/rest/v1/lv_albums?on_conflict=id"));
    EXPECT_EQ(migration.headers.value(QStringLiteral("prefer")), QStringLiteral("resolution=ignore-duplicates"));

    // A row already there is not changed by its legacy copy.
    writeLegacyOfCurrentUser(R"([{"id":"L1aaaaaaaaaaaaaaaaaaaa","title":"Renamed"}])");
    AlbumSharer::listAlbums();
    for (const auto& row : cloud->albums()) EXPECT_NE(row.title, QStringLiteral("Renamed"));
}

TEST_F(AlbumList, ABrokenOrHalfSentLegacyListStays) {
    signIn();
    // Three ways to be unreadable: an array with an element that isn't an object, text that isn't
    // JSON, and JSON that isn't an array. The file stays and nothing of it is sent, not even the
    // object that stands before the bad element, while the listing itself still works.
    for (const QByteArray& text : {QByteArray(R"([{"id":"a"},"string"])"), QByteArray("{not json"), QByteArray(R"({"id":"a"})")}) {
        writeLegacyOfCurrentUser(text);
        cloud->clearRequests();
        AlbumSharer::listAlbums();
        EXPECT_TRUE(QFile::exists(AlbumSharer::legacyFilePath())) << text.constData();
        EXPECT_EQ(cloud->requests().size(), 1u) << text.constData(); // only the listing
    }
    // An empty array is a valid list with nothing to move, so the file goes without a request for
    // it.
    writeLegacyOfCurrentUser("[]");
    cloud->clearRequests();
    AlbumSharer::listAlbums();
    EXPECT_FALSE(QFile::exists(AlbumSharer::legacyFilePath()));
    EXPECT_EQ(cloud->requests().size(), 1u);

    writeLegacyOfCurrentUser(R"([{"id":"M1aaaaaaaaaaaaaaaaaaaa"},{"id":"M2aaaaaaaaaaaaaaaaaaaa"},{"id":"M3aaaaaaaaaaaaaaaaaaaa"}])");
    // The first POST goes through and the second is answered 500. Rows are sent one at a time, so
    // M1 is in the cloud, M2 failed and M3 was not sent. The error reaches the caller and the file
    // stays; sending M1 again later does no harm, as duplicates of the account's own rows are
    // ignored.
    cloud->fail(QStringLiteral("POST /rest/v1/lv_albums"), {500, R"({"message":"busy"})", 0, false, 1, 1});
    EXPECT_EQ(failure([] { AlbumSharer::listAlbums(); }), QStringLiteral("busy"));
    EXPECT_TRUE(QFile::exists(AlbumSharer::legacyFilePath()));
    ASSERT_EQ(cloud->albums().size(), 1u);
    EXPECT_EQ(cloud->albums()[0].id, QStringLiteral("M1aaaaaaaaaaaaaaaaaaaa"));
}

TEST_F(AlbumList, RowsWithoutAUsableIdAreLeftOutAndCounted) {
    signIn();
    const QString good = AlbumSharer::newAlbumID();
    // One good id and five that can't be used: empty, two dots, one with a slash, one too short,
    // and one of the right length that ends in a dot. The good row's count of -5 must be shown as
    // 0.
    const struct {
        QString id;
        qint64 count;
    } rows[] = {{good, -5}, {QString(), 1}, {QStringLiteral(".."), 1}, {QStringLiteral("a/b"), 1},
                {QStringLiteral("short"), 1}, {good.left(21) + QStringLiteral("."), 1}};
    for (const auto& row : rows) {
        FakeCloud::AlbumRow album;
        album.id = row.id;
        album.title = QStringLiteral("Hostile");
        album.photoCount = row.count;
        cloud->addAlbum(QStringLiteral("a@example.com"), album);
    }
    QString notice;
    // A row with a bad id is left out and counted for the notice, while a field of the wrong type
    // fails the listing.
    const auto albums = AlbumSharer::listAlbums(&notice);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].id, good);
    EXPECT_EQ(albums[0].count, 0);
    EXPECT_EQ(notice, QStringLiteral("5 albums couldn't be shown: the server sent them without a usable id."));

    // Length and alphabet are checked separately: 21 and 23 characters fail, and so do 22
    // characters with a slash, an equals sign or an accented letter. The last one would pass a
    // check that takes letters beyond ASCII.
    const QString id = AlbumSharer::newAlbumID();
    for (const auto& [text, usable] : std::vector<std::pair<QString, bool>>{
             {id, true}, {QString(), false}, {QStringLiteral(".."), false}, {id.left(21), false}, {id + QStringLiteral("a"), false},
             {id.left(20) + QStringLiteral("/a"), false}, {id.left(21) + QStringLiteral("="), false}, {id.left(21) + QChar(0xE9), false}})
        EXPECT_EQ(ServerValues::isAlbumID(text), usable) << text.toStdString();
}

TEST_F(AlbumList, TheLegacyListGoesOnlyToTheAccountThatWroteIt) {
    const QString mine = AlbumSharer::newAlbumID(), theirs = AlbumSharer::newAlbumID(), other = AlbumSharer::newAlbumID();
    // B already has one of the ids in the list.
    signIn(QStringLiteral("b@example.com"));
    FakeCloud::AlbumRow row;
    row.id = theirs;
    row.title = QStringLiteral("B's");
    cloud->addAlbum(QStringLiteral("b@example.com"), row);
    Account::signOut();

    // A was signed in when the list was found: B, signing in first, neither takes nor breaks it.
    signIn(QStringLiteral("a@example.com"));
    // The id that B holds stands in the middle, so the third entry shows that a refusal doesn't
    // stop the rest of the list.
    const QByteArray list = QStringLiteral(R"([{"id":"%1","title":"Mine"},{"id":"%2","title":"Taken"},{"id":"%3","title":"Mine too"}])")
                                .arg(mine, theirs, other)
                                .toUtf8();
    writeLegacyOfCurrentUser(list);
    signIn(QStringLiteral("b@example.com"));
    QString notice;
    ASSERT_EQ(AlbumSharer::listAlbums(&notice).size(), 1u);
    EXPECT_TRUE(notice.isEmpty());
    EXPECT_TRUE(QFile::exists(AlbumSharer::legacyFilePath()));
    EXPECT_EQ(cloud->albums().size(), 1u);

    // A takes the albums that are A's to take; the refused one is said once, and the list is gone.
    signIn(QStringLiteral("a@example.com"));
    // Three entries give two albums and one refusal. A refused id is final, so the list and its
    // owner note are removed; a server error, as in the test before, keeps the file for another
    // try.
    const auto albums = AlbumSharer::listAlbums(&notice);
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(notice, QStringLiteral("1 album from an earlier version belongs to another account and was left out."));
    EXPECT_FALSE(QFile::exists(AlbumSharer::legacyFilePath()));
    EXPECT_FALSE(QFile::exists(AlbumSharer::legacyOwnerPath()));
    // The same variable is passed again: a listing with nothing to say must empty it, or the old
    // notice would be shown twice.
    AlbumSharer::listAlbums(&notice);
    EXPECT_TRUE(notice.isEmpty());

    // Found while nobody was signed in: nobody's, so never sent.
    Account::signOut();
    writeLegacyOfCurrentUser(list);
    signIn(QStringLiteral("a@example.com"));
    cloud->clearRequests();
    AlbumSharer::listAlbums();
    EXPECT_EQ(cloud->requests().size(), 1u); // only the listing
    EXPECT_TRUE(QFile::exists(AlbumSharer::legacyFilePath()));
}

// The session kept by a real Secret Service (gnome-keyring in a private bus, with a home of its own):
// one process saves, a second one finds the session at start-up.
TEST(SecretService, TheSessionSurvivesARestart) {
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (runSession.isEmpty() || keyring.isEmpty()) GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    QTemporaryDir home;
    const QString self = QCoreApplication::applicationFilePath();
    // sh -c takes the argument after the script as $0, which here is this test program. The
    // password piped in unlocks the keyring. The steps are joined by &&, so a failed one ends the
    // chain and its exit code reaches the test.
    const QString script = QStringLiteral(
        "echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
        "\"$0\" --gtest_also_run_disabled_tests --gtest_filter=SecretServiceChild.DISABLED_Saves && "
        "\"$0\" --gtest_also_run_disabled_tests --gtest_filter=SecretServiceChild.DISABLED_FindsItAtStart");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The home and data folders are moved into the temporary folder so that the user's own keyring
    // isn't touched. The outer bus address is removed so that nothing in the child can reach the
    // desktop's Secret Service through it.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("LUMIVALE_SECRET_SERVICE_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.start(runSession, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, self});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << output.constData();
    // An exit code of 0 alone proves little, as gtest can also end with 0 when a filter matches no
    // test. Two "1 test" lines mean that both halves ran.
    EXPECT_EQ(output.count("[  PASSED  ] 1 test"), 2) << output.constData();
}

// The two processes share no memory, so the session is a constant that each can compare with what
// the store gives back.
const AccountSession keptSession{QStringLiteral("kept-access"), QStringLiteral("kept-refresh"),
                                 QDateTime(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc()), QStringLiteral("k@example.com"), QStringLiteral("u1")};

// The two halves run only inside the test above, in the bus it makes.
TEST(SecretServiceChild, DISABLED_Saves) {
    ASSERT_TRUE(SecretStore::available());
    Account::saveSession(keptSession);
    // When the store holds nothing, the empty bytes make this a failed comparison and not a read
    // of an empty optional.
    EXPECT_EQ(AccountSession::fromJSON(SecretStore::read().value_or(QByteArray())), keptSession);
}

TEST(SecretServiceChild, DISABLED_FindsItAtStart) {
    // This process has saved nothing, so the session can only have come from the store. Signing
    // out must then clear the store as well as the memory.
    EXPECT_EQ(Account::currentSession(), keptSession);
    Account::signOut();
    EXPECT_FALSE(SecretStore::read());
}

TEST(SecretServiceAbsent, TheSessionLivesInMemoryOnly) {
    // This test counts on running where no Secret Service can be reached, unlike the two halves
    // above.
    EXPECT_FALSE(SecretStore::available());
    Account::resetForTesting();
    Account::saveSession(keptSession);
    EXPECT_EQ(Account::currentSession(), keptSession);
    EXPECT_FALSE(SecretStore::read());
    // Said, not silent: the next start will find the user signed out.
    EXPECT_TRUE(Account::sessionKeptInMemoryOnly());
    Account::signOut();
    EXPECT_FALSE(Account::sessionKeptInMemoryOnly());
    // Saved again because the sign-out above removed the session: the reset has to have something
    // to lose.
    Account::saveSession(keptSession);
    Account::resetForTesting(); // as a restart: nothing was kept
    EXPECT_FALSE(Account::currentSession());
    QCoreApplication::processEvents();
}

} // namespace
} // namespace lumivale::test
