/*
 * Runs the account request layer against FakeCloud, a local server that logs what it receives and
 * can be told to fail chosen routes. REST calls and site calls take different paths: they carry
 * different headers and read failure bodies by different rules, but both renew a refused token
 * once. Most tests sign in through the fixture, plant a fault, make one call, and then check the
 * sentence shown and the requests logged. The last tests cover which server addresses the
 * configuration accepts and how the fake server claims its port.
 */
#include "SharingFixture.h"

#include "sharing/TransferError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumivale::test {
namespace {

using Requests = SharingFixture;

TEST(ServerMessage, TakesTheFirstNonEmptyMemberOrTheGenericSentence) {
    struct Case {
        const char* body;
        int status;
        const char* sentence;
    };
    // The members are tried in the order msg, error_description, message, error, and an empty or
    // non-string value is passed over. Status 429 gets its own sentence only where the body holds
    // a message, so the HTML page falls back to the generic one. Both 401 rows give the same
    // sentence, whatever the body says.
    const Case cases[] = {
        {R"({"msg":"","error_description":"Bad address"})", 400, "Bad address"},
        {R"({"msg":"m","error_description":"d","message":"x","error":"e"})", 400, "m"},
        {R"({"message":"x","error":"e"})", 500, "x"},
        {R"({"error":"e"})", 403, "e"},
        {R"({"error":5})", 500, "The server answered 500."},
        {R"({"msg":"Invalid"})", 429, "Too many tries just now. Wait a minute and try again."},
        {"<html>busy</html>", 429, "The server answered 429."},
        {"[]", 400, "The server answered 400."},
        {"", 0, "The server answered 0."},
        // What the server says of a refused token is not for people.
        {R"({"message":"JWT expired"})", 401, "The server didn't accept your sign-in. Sign out and sign in again."},
        {"", 401, "The server didn't accept your sign-in. Sign out and sign in again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Account::serverMessage(c.body, c.status), QString::fromUtf8(c.sentence)) << c.body;
    }
}

TEST_F(Requests, RestCallWithoutASessionSendsNothing) {
    try {
        Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums"));
        // Reached only if the call above didn't throw; FAIL then leaves the test.
        FAIL() << "no error";
    } catch (const AccountError& e) {
        EXPECT_EQ(e.errorCase(), AccountError::Case::notSignedIn);
        EXPECT_STREQ(e.what(), "Sign in to your Lumivale account first.");
    }
    // The session is checked before anything goes out, so the server sees no request at all.
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(Requests, AuthAndRestCallsCarryTheKeyAndSiteCallsDoNot) {
    const AccountSession session = signIn();
    // Drops the requests made by signing in, so that log[0] below is the REST call.
    cloud->clearRequests();
    Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_profiles?select=display_name,share_full_size"));
    QJsonObject body;
    body.insert(QStringLiteral("albumId"), QStringLiteral("nope"));
    // The server refuses the unknown album, but the request is still logged, and its headers are
    // what counts here.
    EXPECT_THROW(Account::siteRequest(QStringLiteral("delete-album"), body), AccountError);
    const auto log = cloud->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].headers.value(QStringLiteral("apikey")), cloud->publishableKey());
    EXPECT_EQ(log[0].headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer ") + session.accessToken);
    // The prefer header belongs to calls that save rows, such as saveProfile, and a plain read
    // goes without it.
    EXPECT_FALSE(log[0].headers.contains(QStringLiteral("prefer")));
    EXPECT_EQ(log[1].target, QStringLiteral("/api/delete-album"));
    EXPECT_FALSE(log[1].headers.contains(QStringLiteral("apikey")));
    EXPECT_EQ(log[1].headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
}

TEST_F(Requests, SiteAnswersOtherThan200Fail) {
    signIn();
    struct Case {
        int status;
        const char* body;
        const char* sentence;
    };
    // Site calls take 200 alone as success, so even 201 fails. Only the "error" member is read: a
    // string is used as it stands, even an empty one, and anything else gives the generic
    // sentence. That is why 429 with a "msg" has no special wording here, unlike in serverMessage.
    const Case cases[] = {
        {201, R"({"error":"Made"})", "Made"},
        {201, "{}", "The server answered 201."},
        {500, R"({"error":""})", ""},
        {500, R"({"error":3})", "The server answered 500."},
        {429, R"({"msg":"slow"})", "The server answered 429."},
    };
    for (const Case& c : cases) {
        FakeCloud::Fault fault;
        fault.status = c.status;
        fault.body = c.body;
        cloud->fail(QStringLiteral("POST /api/delete-album"), fault);
        try {
            Account::siteRequest(QStringLiteral("delete-album"), {});
            ADD_FAILURE() << c.status;
        } catch (const AccountError& e) {
            EXPECT_EQ(e.sentence(), QString::fromUtf8(c.sentence)) << c.status << c.body;
        }
    }
}

TEST_F(Requests, RestSuccessMayBeEmptyAndFailuresCarryTheServersSentence) {
    signIn();
    // The fault's values are the status, the body, the delay in seconds, whether the connection is
    // dropped, and how many answers it affects.
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {204, "", 0, false, 1});
    EXPECT_TRUE(Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums")).isEmpty());
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {400, R"({"message":"bad query"})", 0, false, 1});
    // The inner catch checks the sentence and throws again, so EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums"));
            } catch (const AccountError& e) {
                EXPECT_EQ(e.sentence(), QStringLiteral("bad query"));
                throw;
            }
        },
        AccountError);
}

// A token the server refuses before its time (a restart, a revocation): the session is renewed and the
// call sent once more; a refused renewal signs out and says so; the server's own words never show.
TEST_F(Requests, ARefusedTokenIsRenewedOnceOrTheUserIsSignedOut) {
    struct Case {
        const char* name;
        QString route;        // the call's route
        QByteArray refusal;   // its 401 body
        int refusals;         // how many of its answers are 401
        int refreshStatus;    // the renewal's answer (200: granted)
        const char* sentence; // the failure shown; empty: the call succeeds
        bool signedInAfter;
    };
    const QByteArray jwt = R"({"message":"JWT expired"})";
    const QByteArray site = R"({"error":"Sign in first."})";
    // Routes leave out the query, while the logged target goes on with "?select=...". The count
    // below therefore compares with startsWith.
    const QString rest = QStringLiteral("GET /rest/v1/lv_profiles");
    const QString deleteAlbum = QStringLiteral("POST /api/delete-album");
    // A renewal answered with 500 signs the user out just as 400 does. When the renewal is granted
    // but the new token is refused too, the session stays and only the call fails.
    const Case cases[] = {
        {"rest renewed", rest, jwt, 1, 200, "", true},
        {"rest renewal refused", rest, jwt, 1, 400, "The server no longer accepts your sign-in, so you've been signed out. Sign in again to go on.", false},
        {"rest refused twice", rest, jwt, 2, 200, "The server didn't accept your sign-in. Sign out and sign in again.", true},
        {"site renewal refused", deleteAlbum, site, 1, 500, "The server no longer accepts your sign-in, so you've been signed out. Sign in again to go on.", false},
        {"site refused twice", deleteAlbum, site, 2, 200, "The server didn't accept your sign-in. Sign out and sign in again.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults from the previous case must not leak into this sign-in, and the new ones are
        // planted after it, so that signing in can't use them up.
        cloud->clearFaults();
        signIn();
        cloud->fail(c.route, {401, c.refusal, 0, false, c.refusals, 0});
        if (c.refreshStatus != 200) cloud->fail(QStringLiteral("POST /auth/v1/token"), {c.refreshStatus, R"({"msg":"Invalid Refresh Token"})", 0, false, 1, 0});
        cloud->clearRequests();
        const int noticesBefore = noticeCount();
        // The helper returns the sentence of the error thrown, or "(no failure)" when the call
        // succeeds.
        const QString shown = failure([&] {
            if (c.route == rest) Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_profiles?select=display_name,share_full_size"));
            else Account::siteRequest(QStringLiteral("delete-album"), {});
        });
        EXPECT_EQ(shown, *c.sentence ? QString::fromUtf8(c.sentence) : QStringLiteral("(no failure)"));
        EXPECT_EQ(Account::isSignedIn(), c.signedInAfter);
        int calls = 0, renewals = 0;
        for (const auto& r : cloud->requests()) {
            calls += (r.method + QLatin1Char(' ') + r.target).startsWith(c.route);
            renewals += r.target.startsWith(QStringLiteral("/auth/v1/token"));
        }
        // Exactly one renewal, even when the second call is refused as well: there is no loop of
        // renewing and retrying.
        EXPECT_EQ(renewals, 1);
        // A granted renewal means the first call plus one repeat; after a refused renewal nothing
        // is repeated.
        EXPECT_EQ(calls, c.refreshStatus == 200 ? 2 : 1);
        if (!c.signedInAfter) {
            // Being signed out behind the user's back must be announced, so that listeners can
            // follow.
            EXPECT_GT(noticeCount(), noticesBefore);
        }
    }
}

TEST_F(Requests, TransportFailuresComeThroughUnchanged) {
    signIn();
    // The connection is dropped, so status 200 never counts: the failure stays a TransportError
    // and isn't turned into an AccountError.
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {200, "", 0, true, 1});
    EXPECT_THROW(Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums")), TransportError);
    // An answer slower than the idle limit is a time-out (one real wait of about a second).
    ShareConfig::Values values = ShareConfig::values();
    // Starting from the current values keeps the other settings. One second is well short of the
    // answer's delay of 3 seconds.
    values.idleTimeout = 1;
    ShareConfig::useValues(values);
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {200, "[]", 3.0, false, 1});
    EXPECT_THROW(Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums")), TransportError);
}

TEST(ShareConfigTest, OnlySecureOrLoopbackAddressesAreAccepted) {
    EXPECT_TRUE(ShareConfig::acceptableBaseURL(QStringLiteral("https://cloud.example.com")));
    EXPECT_TRUE(ShareConfig::acceptableBaseURL(QStringLiteral("http://127.0.0.1:8787")));
    EXPECT_TRUE(ShareConfig::acceptableBaseURL(QStringLiteral("http://localhost:1")));
    EXPECT_TRUE(ShareConfig::acceptableBaseURL(QStringLiteral("http://[::1]:80")));
    EXPECT_TRUE(ShareConfig::acceptableBaseURL(QString()));
    EXPECT_FALSE(ShareConfig::acceptableBaseURL(QStringLiteral("http://cloud.example.com")));
    EXPECT_FALSE(ShareConfig::acceptableBaseURL(QStringLiteral("http://127.0.0.1.evil.com")));
    EXPECT_FALSE(ShareConfig::acceptableBaseURL(QStringLiteral("ftp://127.0.0.1")));
    // useValues applies the same rule and throws instead of taking the values over.
    EXPECT_THROW(ShareConfig::useValues({QStringLiteral("http://example.com"), {}, {}, {}, 0}), std::invalid_argument);
}

TEST(ShareConfigTest, NothingIsSentWhenSharingIsNotSetUp) {
    ShareConfig::useValues({});
    try {
        Account::sendSignInLink(QStringLiteral("a@example.com"));
        FAIL();
    } catch (const AccountError& e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Album sharing isn't set up in this build."));
    }
    // The values are shared by the whole process, so they are put back for the tests that follow.
    ShareConfig::useBuildValues();
}

} // namespace
} // namespace lumivale::test

TEST(FakeCloudPort, ATakenPortIsRefusedNotShared) {
    // This server has to stay alive during the second attempt, since it is what holds the port.
    lumivale::FakeCloud first;
    lumivale::FakeCloud::Options options;
    options.port = first.port();
    EXPECT_THROW(lumivale::FakeCloud{options}, std::runtime_error);
}
