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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Account::serverMessage(c.body, c.status), QString::fromUtf8(c.sentence)) << c.body;
    }
}

TEST_F(Requests, RestCallWithoutASessionSendsNothing) {
    try {
        Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums"));
        FAIL() << "no error";
    } catch (const AccountError& e) {
        EXPECT_EQ(e.errorCase(), AccountError::Case::notSignedIn);
        EXPECT_STREQ(e.what(), "Sign in to your Lumivale account first.");
    }
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(Requests, AuthAndRestCallsCarryTheKeyAndSiteCallsDoNot) {
    const AccountSession session = signIn();
    cloud->clearRequests();
    Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_profiles?select=display_name,share_full_size"));
    QJsonObject body;
    body.insert(QStringLiteral("albumId"), QStringLiteral("nope"));
    EXPECT_THROW(Account::siteRequest(QStringLiteral("delete-album"), body), AccountError);
    const auto log = cloud->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].headers.value(QStringLiteral("apikey")), cloud->publishableKey());
    EXPECT_EQ(log[0].headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer ") + session.accessToken);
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
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {204, "", 0, false, 1});
    EXPECT_TRUE(Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums")).isEmpty());
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {400, R"({"message":"bad query"})", 0, false, 1});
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

TEST_F(Requests, TransportFailuresComeThroughUnchanged) {
    signIn();
    cloud->fail(QStringLiteral("GET /rest/v1/lv_albums"), {200, "", 0, true, 1});
    EXPECT_THROW(Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_albums")), TransportError);
    // An answer slower than the idle limit is a time-out (one real wait of about a second).
    ShareConfig::Values values = ShareConfig::values();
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
    ShareConfig::useBuildValues();
}

} // namespace
} // namespace lumivale::test

TEST(FakeCloudPort, ATakenPortIsRefusedNotShared) {
    lumivale::FakeCloud first;
    lumivale::FakeCloud::Options options;
    options.port = first.port();
    EXPECT_THROW(lumivale::FakeCloud{options}, std::runtime_error);
}
