/*
 * Follows a session through its life: how it is stored as JSON, announced, renewed shortly before
 * it expires, and ended. The fixture's clock is moved with advance, so expiry is reached without
 * waiting, and the fake server's log shows how many renewals were really sent. A renewal that the
 * server answers with a refusal ends the session, while one that gets no answer leaves it as it
 * was. The last test checks that threads asking at the same moment share a single renewal.
 */
#include "SharingFixture.h"

#include "sharing/TransferError.h"
#include "support/TimeZone.h"

#include <QTimeZone>
#include <thread>

namespace lumivale::test {
namespace {

using Session = SharingFixture;

int refreshCount(const FakeCloud& cloud) {
    int n = 0;
    // The whole target is compared, query included, so other uses of the token route aren't
    // counted.
    for (const auto& r : cloud.requests()) n += r.target == QLatin1String("/auth/v1/token?grant_type=refresh_token");
    return n;
}

TEST(AccountSessionJSON, RoundTripsAndRefusesIncompleteItems) {
    const AccountSession session{QStringLiteral("a"), QStringLiteral("r"), QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc()),
                                 QStringLiteral("e@x"), QStringLiteral("u")};
    EXPECT_EQ(AccountSession::fromJSON(session.toJSON()), session);
    EXPECT_TRUE(session.toJSON().contains("\"expiresAt\":\"2025-03-01T09:30:00Z\""));
    // In order: no user id, fractions of a second, a date without a time, a token that is a
    // number, a day that doesn't exist, hour 24, two tokens with forbidden characters, and texts
    // that hold no complete JSON object. Each must give no session at all rather than a partly
    // filled one.
    const char* unreadable[] = {
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"2025-03-01T09:30:00Z","email":"e"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"2025-03-01T09:30:00.5Z","email":"e","userID":"u"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"2025-03-01","email":"e","userID":"u"})",
        R"({"accessToken":1,"refreshToken":"r","expiresAt":"2025-03-01T09:30:00Z","email":"e","userID":"u"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"2025-02-30T09:30:00Z","email":"e","userID":"u"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"2025-03-01T24:30:00Z","email":"e","userID":"u"})",
        // Kept by an earlier version from a forged link: tokens that would break a header.
        R"({"accessToken":"a\r\nX-Injected: yes","refreshToken":"r","expiresAt":"2025-03-01T09:30:00Z","email":"e","userID":"u"})",
        R"({"accessToken":"a","refreshToken":"r b","expiresAt":"2025-03-01T09:30:00Z","email":"e","userID":"u"})",
        "[]", "", "{",
    };
    for (const char* text : unreadable) EXPECT_FALSE(AccountSession::fromJSON(text)) << text;
}

// The stored time is UTC: an hour that local clocks skip or repeat is still that moment.
TEST(AccountSessionJSON, TheExpiryIsReadAsUTCInAnyTimeZone) {
    const lumivale::testing::TimeZone zone("Europe/Berlin");
    // Read as Berlin time, 02:30 on 29 March doesn't exist and 02:30 on 25 October comes twice, so
    // a detour through local time would shift the moment or lose it. 00:30 UTC on 25 October is
    // the first of those two local 02:30s.
    const QDateTime moments[] = {
        QDateTime(QDate(2026, 3, 29), QTime(2, 30), QTimeZone::utc()),  // Berlin springs forward at 02:00 local
        QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc()),
        QDateTime(QDate(2026, 10, 25), QTime(2, 30), QTimeZone::utc()), // and falls back at 03:00 local
        QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc()),
    };
    for (const QDateTime& moment : moments) {
        // The JSON is put together by hand, so that reading is checked without relying on toJSON;
        // the last check of the loop then goes through both.
        const QString text = moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        const QByteArray json = R"({"accessToken":"a","refreshToken":"r","expiresAt":")" + text.toUtf8() +
                                R"(","email":"e","userID":"u"})";
        const std::optional<AccountSession> session = AccountSession::fromJSON(json);
        ASSERT_TRUE(session) << text.toStdString();
        EXPECT_EQ(session->expiresAt, moment) << text.toStdString();
        EXPECT_EQ(session->expiresAt.toSecsSinceEpoch(), moment.toSecsSinceEpoch()) << text.toStdString();
        EXPECT_EQ(AccountSession::fromJSON(session->toJSON()), session) << text.toStdString();
    }
}

TEST_F(Session, NoStoredSessionMeansSignedOut) {
    EXPECT_FALSE(Account::currentSession());
    EXPECT_FALSE(Account::isSignedIn());
    EXPECT_THROW(Account::accessToken(), AccountError);
}

TEST_F(Session, EverySaveIsAnnounced) {
    const AccountSession session = signIn();
    // Signing in gives one notice, the two saves make it 3 and the two sign-outs 5. Saving an
    // unchanged session counts, and so does signing out when nobody is signed in.
    EXPECT_EQ(noticeCount(), 1);
    Account::saveSession(session);
    Account::saveSession(session);
    EXPECT_EQ(noticeCount(), 3);
    Account::signOut();
    Account::signOut();
    EXPECT_EQ(noticeCount(), 5);
    EXPECT_FALSE(Account::isSignedIn());
}

TEST_F(Session, TheTokenIsRefreshedOnlyWithSixtySecondsOrLessLeft) {
    const AccountSession session = signIn();
    // Leaves exactly 61 seconds, one more than the limit, so the stored token is returned and
    // nothing is sent. The further second below brings it to 60, where renewal starts.
    advance(int(now().secsTo(session.expiresAt)) - 61);
    EXPECT_EQ(Account::accessToken(), session.accessToken);
    EXPECT_EQ(refreshCount(*cloud), 0);
    advance(1);
    const QString renewed = Account::accessToken();
    EXPECT_NE(renewed, session.accessToken);
    EXPECT_EQ(refreshCount(*cloud), 1);
    // The renewed session must be stored as well as returned, or the next caller would renew
    // again.
    EXPECT_EQ(Account::currentSession()->accessToken, renewed);
    EXPECT_EQ(Account::currentSession()->email, session.email);
    EXPECT_EQ(Account::currentSession()->userID, session.userID);
}

TEST_F(Session, ARefusedRefreshSignsOutAndAnUnansweredOneKeepsTheSession) {
    // Any of these answers ends the session, a server error or a rate limit no less than a plain
    // refusal.
    for (int status : {400, 500, 429}) {
        const AccountSession session = signIn();
        advance(4000);
        cloud->fail(QStringLiteral("POST /auth/v1/token"), {status, R"({"msg":"no"})", 0, false, 1});
        const int before = noticeCount();
        try {
            Account::accessToken();
            ADD_FAILURE() << status;
        } catch (const AccountError& e) {
            EXPECT_EQ(e.errorCase(), AccountError::Case::notSignedIn) << status;
        }
        EXPECT_FALSE(Account::isSignedIn()) << status;
        // Exactly one notice: the failed renewal and the sign-out it causes aren't announced
        // separately.
        EXPECT_EQ(noticeCount(), before + 1) << status;
    }
    const AccountSession session = signIn();
    advance(4000);
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {200, "", 0, true, 1});
    EXPECT_THROW(Account::accessToken(), TransportError);
    // A lost connection says nothing about the token, so the session is kept and a later call can
    // try again.
    EXPECT_EQ(Account::currentSession(), session);
}

TEST_F(Session, RefreshAnswersAreReadLeniently) {
    const AccountSession session = signIn();
    struct Case {
        const char* body;
        qint64 lifetime;
    };
    // A missing or non-numeric lifetime gives an hour. Numbers are held between 0 and 31536000
    // seconds, which is 365 days, so 1e12 can't push the expiry out of range and -50 can't put it
    // in the past.
    const Case cases[] = {
        {R"({"access_token":"a1","refresh_token":"r1"})", 3600},
        {R"({"access_token":"a2","refresh_token":"r2","expires_in":"soon"})", 3600},
        {R"({"access_token":"a3","refresh_token":"r3","expires_in":1e12})", 31536000},
        {R"({"access_token":"a4","refresh_token":"r4","expires_in":-50})", 0},
        {R"({"access_token":"a5","refresh_token":"r5","expires_in":120})", 120},
    };
    for (const Case& c : cases) {
        // A session that expires right now makes renewal due at once, without moving the clock.
        Account::saveSession(AccountSession{QStringLiteral("old"), QStringLiteral("r"), now(), session.email, session.userID});
        cloud->fail(QStringLiteral("POST /auth/v1/token"), {200, c.body, 0, false, 1});
        Account::accessToken();
        const AccountSession renewed = *Account::currentSession();
        EXPECT_EQ(now().secsTo(renewed.expiresAt), c.lifetime) << c.body;
        // Without "user" the e-mail and the user id stay.
        EXPECT_EQ(renewed.email, session.email);
        EXPECT_EQ(renewed.userID, session.userID);
    }
    // Leniency ends at the tokens: an answer without a refresh token is no session, and the user
    // is signed out as after a refusal.
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {200, R"({"access_token":"a"})", 0, false, 1});
    Account::saveSession(AccountSession{QStringLiteral("old"), QStringLiteral("r"), now(), session.email, session.userID});
    EXPECT_THROW(Account::accessToken(), AccountError);
    EXPECT_FALSE(Account::isSignedIn());
}

TEST_F(Session, ARefreshWithoutUserStillLetsTheProfileBeSaved) {
    FakeCloud::Switches switches;
    switches.omitUserOnRefresh = true;
    cloud->setSwitches(switches);
    signIn();
    advance(4000);
    Account::accessToken();
    // The id is carried over from the old session. Without it saveProfile would refuse, as it
    // needs to know whose row to write.
    EXPECT_FALSE(Account::currentSession()->userID.isEmpty());
    EXPECT_NO_THROW(Account::saveProfile(QStringLiteral("Studio"), true));
    EXPECT_EQ(Account::fetchProfile(), (AccountProfile{QStringLiteral("Studio"), true}));
}

TEST_F(Session, ConcurrentCallersShareOneRefresh) {
    const AccountSession session = signIn();
    advance(4000);
    // Sized beforehand, so each thread writes only its own element and no lock is needed.
    std::vector<QString> tokens(3);
    std::vector<std::thread> callers;
    // The index is captured by value, because the loop changes i while the threads are running.
    for (int i = 0; i < 3; ++i) callers.emplace_back([&, i] { tokens[i] = Account::accessToken(); });
    for (auto& t : callers) t.join();
    // The first caller renews, and the others end up with the token it obtained.
    EXPECT_EQ(refreshCount(*cloud), 1);
    EXPECT_NE(tokens[0], session.accessToken);
    EXPECT_EQ(tokens[0], tokens[1]);
    EXPECT_EQ(tokens[1], tokens[2]);
    EXPECT_TRUE(Account::isSignedIn());
    // The new token works.
    EXPECT_NO_THROW(Account::fetchProfile());
}

} // namespace
} // namespace lumivale::test
