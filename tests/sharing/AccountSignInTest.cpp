/*
 * Covers the ways to sign in (mailed link, code and password) and the calls that follow, such as
 * setting a password and saving a profile. A link is accepted only while a request made here is
 * pending, and its token must be fresh, for the same address and made of harmless characters; many
 * tests therefore ask for a link first and then vary one condition. Refusals are compared by the
 * exact sentence shown. Where a check has to come before any network traffic, the test also
 * demands an empty request log.
 */
#include "SharingFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace lumivale::test {
namespace {

using SignIn = SharingFixture;

// Asks for a link for the address and returns the mailed link's tokens part.
QString requestLink(FakeCloud& cloud, const QString& email) {
    // Besides sending the mail, this makes the address the pending request, which handleSignInLink
    // later insists on.
    Account::sendSignInLink(email);
    const auto mail = cloud.outbox();
    // The newest mail is the one just sent. The caller gets the whole link, with the tokens in its
    // fragment.
    return mail.back().link;
}

TEST_F(SignIn, TheLinkRequestHasItsForm) {
    Account::sendSignInLink(QStringLiteral("a@example.com"));
    const auto log = cloud->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, QStringLiteral("POST"));
    // The redirect address is percent-encoded: %3A%2F%2F stands for "://".
    EXPECT_EQ(log[0].target, QStringLiteral("/auth/v1/otp?redirect_to=lumivale%3A%2F%2Fauth"));
    // Compared as parsed objects, so the order of the members doesn't matter.
    EXPECT_EQ(QJsonDocument::fromJson(log[0].body).object(),
              QJsonDocument::fromJson(R"({"email":"a@example.com","create_user":true})").object());
    EXPECT_EQ(Account::pendingLinkRequest()->email, QStringLiteral("a@example.com"));
}

TEST_F(SignIn, AMailedLinkSignsInTheUserWhoAskedForIt) {
    const QString link = requestLink(*cloud, QStringLiteral("a@example.com"));
    const AccountSession session = Account::handleSignInLink(link);
    EXPECT_EQ(session.email, QStringLiteral("a@example.com"));
    EXPECT_EQ(session.userID, cloud->userID(QStringLiteral("a@example.com")));
    EXPECT_EQ(Account::currentSession(), session);
    EXPECT_GE(noticeCount(), 1);
    // Used up: the same link again is refused before any request.
    cloud->clearRequests();
    // The successful sign-in cleared the pending request, so the link fails for want of a request,
    // before its token is even considered.
    EXPECT_EQ(failure([&] { Account::handleSignInLink(link); }), QStringLiteral("That sign-in link wasn't asked for here. Send a new one."));
    EXPECT_TRUE(cloud->requests().empty());
}

// The link carries nothing of the request it answers: its token tells an earlier link from the one
// now awaited.
TEST_F(SignIn, ALinkAnswersOnlyTheRequestItWasSentFor) {
    const QString used = requestLink(*cloud, QStringLiteral("a@example.com"));
    Account::handleSignInLink(used);
    Account::signOut();
    // A new request for the same address is pending: the used link still signs nobody in, unsent.
    const QString fresh = requestLink(*cloud, QStringLiteral("a@example.com"));
    cloud->clearRequests();
    // Here a request is pending, so the sentence differs from that of a link nobody asked for: it
    // is the token that is recognised as used.
    EXPECT_EQ(failure([&] { Account::handleSignInLink(used); }),
              QStringLiteral("That sign-in link has expired or was already used. Send a new one."));
    EXPECT_TRUE(cloud->requests().empty());
    EXPECT_FALSE(Account::isSignedIn());
    // The refused link must not use up the request, or the fresh link below would fail too.
    EXPECT_TRUE(Account::pendingLinkRequest());
    EXPECT_EQ(Account::handleSignInLink(fresh).email, QStringLiteral("a@example.com"));

    // A token issued well before the request (a link from an earlier run, say) is not its answer; the
    // clocks of server and computer may differ by a few minutes.
    Account::signOut();
    FakeCloud::Switches switches;
    // The shifts are in seconds. Ten minutes early is too old, two minutes either way is taken as
    // clock difference, so the allowance lies somewhere between 120 and 600 seconds.
    for (const auto& [shift, answers] : std::vector<std::pair<qint64, bool>>{{-3600, false}, {-600, false}, {-120, true}, {120, true}}) {
        switches.issuedAtShift = shift;
        // Set before the link is asked for, so that the shift is in force when its token is made.
        cloud->setSwitches(switches);
        const QString link = requestLink(*cloud, QStringLiteral("a@example.com"));
        EXPECT_EQ(failure([&] { Account::handleSignInLink(link); }),
                  answers ? QStringLiteral("(no failure)") : QStringLiteral("That sign-in link has expired or was already used. Send a new one."))
            << shift;
        EXPECT_EQ(Account::isSignedIn(), answers) << shift;
        // Starts the next row signed out; otherwise a refused link would still find the session of
        // the row before.
        Account::signOut();
    }
}

TEST_F(SignIn, LinksNotAskedForOrForAnotherAddressAreRefused) {
    cloud->addUser(QStringLiteral("b@example.com"));
    // The link itself is good. It is refused first because its request was withdrawn, and then
    // because the pending request names another address.
    const QString linkB = requestLink(*cloud, QStringLiteral("b@example.com"));
    Account::clearLinkRequest(); // "Use a different email"
    cloud->clearRequests();
    EXPECT_EQ(failure([&] { Account::handleSignInLink(linkB); }), QStringLiteral("That sign-in link wasn't asked for here. Send a new one."));
    EXPECT_TRUE(cloud->requests().empty());

    requestLink(*cloud, QStringLiteral("A@Example.com "));
    // Now a request is pending, so it is the address carried by the link's token that decides.
    EXPECT_EQ(failure([&] { Account::handleSignInLink(linkB); }), QStringLiteral("That sign-in link is for another email address."));
    EXPECT_FALSE(Account::isSignedIn());

    // A request older than an hour is forgotten.
    const QString linkA = cloud->outbox().back().link;
    // One second past the hour. This link was never tried, so only the age of its request can
    // refuse it.
    advance(3601);
    EXPECT_EQ(failure([&] { Account::handleSignInLink(linkA); }), QStringLiteral("That sign-in link wasn't asked for here. Send a new one."));
}

TEST_F(SignIn, LinkParametersAndTheirFailures) {
    const QString valid = requestLink(*cloud, QStringLiteral("a@example.com"));
    const QString tokens = QUrl(valid).fragment();
    struct Case {
        QString link;
        QString sentence;
    };
    // The scheme is compared with its case, so "Lumivale" is refused. Errors are read from the
    // query as well as the fragment. The server's long phrase about invalid or expired links is
    // replaced by the app's own sentence, while "Expired link" is shown as sent. Text with a
    // broken escape such as %ZZ stays undecoded, its "+" included, and 300 characters are cut to
    // 200.
    const Case cases[] = {
        {QStringLiteral("https://auth#") + tokens, QStringLiteral("That link isn't a Lumivale sign-in link.")},
        {QStringLiteral("Lumivale://auth#") + tokens, QStringLiteral("That link isn't a Lumivale sign-in link.")},
        {QStringLiteral("lumivale://auth#error_description=Email+link+is+invalid+or+has+expired"),
         QStringLiteral("That sign-in link has expired or was already used. Send a new one.")},
        {QStringLiteral("lumivale://auth#error_description=Expired+link"), QStringLiteral("Expired link")},
        {QStringLiteral("lumivale://auth?error=access_denied%ZZ+x"), QStringLiteral("access_denied%ZZ+x")},
        {QStringLiteral("lumivale://auth#error=") + QString(300, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        // "+" is a space, an encoded "+" a plus; control characters go, the rest of the sentence stays.
        {QStringLiteral("lumivale://auth#error=a%2Bb+c%2B%2B"), QStringLiteral("a+b c++")},
        {QStringLiteral("lumivale://auth#error_description=%00Link+refused"), QStringLiteral("Link refused")},
        {QStringLiteral("lumivale://auth#error_description=No%07%1B%7F+way%0A"), QStringLiteral("No way")},
        // A sentence with nothing printable left is the general one.
        {QStringLiteral("lumivale://auth#error_description=%00"), QStringLiteral("That sign-in link didn't work. Send a new one.")},
        {QStringLiteral("lumivale://auth#error_description=%20"), QStringLiteral("That sign-in link didn't work. Send a new one.")},
        {QStringLiteral("lumivale://auth#error_description=+"), QStringLiteral("That sign-in link didn't work. Send a new one.")},
        {QStringLiteral("lumivale://auth#error=%09%0D%0A+"), QStringLiteral("That sign-in link didn't work. Send a new one.")},
        {QStringLiteral("lumivale://auth#access_token=abc"), QStringLiteral("That sign-in link is missing its details. Send a new one.")},
        {QStringLiteral("lumivale://auth#access_token=bad&refresh_token=bad"), QStringLiteral("That sign-in link didn't work. Send a new one.")},
    };
    // None of these failures uses up the pending request, which the sign-in below still depends
    // on.
    for (const Case& c : cases) EXPECT_EQ(failure([&] { Account::handleSignInLink(c.link); }), c.sentence) << c.link.toStdString();
    EXPECT_FALSE(Account::isSignedIn());

    // The query's value wins over the fragment's; "expires_in" that is no number gives an hour.
    const QString access = QUrlQuery(tokens).queryItemValue(QStringLiteral("access_token"));
    // The good access token stands in the query and a wrong one in the fragment; the refresh token
    // is in the fragment alone, so both parts have to be read.
    const QString mixed = QStringLiteral("lumivale://auth?access_token=%1&expires_in=soon#access_token=wrong&refresh_token=r").arg(access);
    const AccountSession session = Account::handleSignInLink(mixed);
    EXPECT_EQ(session.accessToken, access);
    EXPECT_EQ(now().secsTo(session.expiresAt), 3600);
}

TEST_F(SignIn, ALinkTokenThatCouldBreakAHeaderIsRefusedUnsent) {
    // A valid access token, so that in the second form of the link only the refresh token can be
    // the cause of refusal.
    const QString good = QUrlQuery(QUrl(requestLink(*cloud, QStringLiteral("a@example.com"))).fragment())
                             .queryItemValue(QStringLiteral("access_token"));
    // The characters are percent-encoded, so the check has to look at the decoded token:
    // "abc%0D%0A" looks harmless until it is decoded into a line break that would start a new
    // header.
    const QString forged[] = {
        QStringLiteral("abc%0D%0AX-Injected:%20yes"), // CR LF
        QStringLiteral("abc%0AX-Injected:%20yes"),    // LF
        QStringLiteral("abc%0DX-Injected:%20yes"),    // CR
        QStringLiteral("abc%00def"),                  // NUL
        QStringLiteral("abc%20def"),                  // space
        QStringLiteral("abc+def"),                    // space
        QStringLiteral("abc%09def"),                  // tab
        QStringLiteral("abc%C3%A9"),                  // non-ASCII
        QStringLiteral("abc%7F"),                     // DEL
        QString(10 * 1024, QLatin1Char('x')),         // 10 KB
    };
    for (const QString& token : forged) {
        for (const bool asAccess : {true, false}) {
            cloud->clearRequests();
            // The two-argument arg fills both places in one pass, so a percent sign inside an
            // inserted token isn't taken for a place marker.
            const QString link = asAccess ? QStringLiteral("lumivale://auth#access_token=%1&refresh_token=def").arg(token)
                                          : QStringLiteral("lumivale://auth#access_token=%1&refresh_token=%2").arg(good, token);
            EXPECT_EQ(failure([&] { Account::handleSignInLink(link); }), QStringLiteral("That sign-in link didn't work. Send a new one."))
                << link.left(80).toStdString();
            // The access token would travel in an Authorization header, so the refusal has to come
            // before the first request.
            EXPECT_TRUE(cloud->requests().empty()) << link.left(80).toStdString();
        }
    }
    EXPECT_FALSE(Account::isSignedIn());
    // Printable ASCII of any kind, as JWTs and opaque tokens are, still goes through.
    EXPECT_TRUE(Account::isWellFormedToken(QStringLiteral("eyJhbGciOi.J9~_-+/=!#$%&'*:;<>?@[]^`{|}")));
    // The limit itself is still allowed; the 10 KB token above lies beyond it, and an empty token
    // is never well formed.
    EXPECT_TRUE(Account::isWellFormedToken(QString(Account::maxTokenLength, QLatin1Char('x'))));
    EXPECT_FALSE(Account::isWellFormedToken(QString()));
}

TEST_F(SignIn, TokenAnswersThatCouldBreakAHeaderAreNotSessions) {
    cloud->addUser(QStringLiteral("a@example.com"), QStringLiteral("correct horse"));
    // As JSON escapes in the answer: CR LF, LF, NUL, a space, non-ASCII, 10 KB.
    const QByteArray bad[] = {R"(a\r\nX-Injected: yes)", R"(a\nb)", R"(a\u0000b)", "a b", R"(\u00e9t\u00e9)", QByteArray(10 * 1024, 'x')};
    for (const QByteArray& token : bad) {
        for (const bool asAccess : {true, false}) {
            const QByteArray body = asAccess ? R"({"access_token":")" + token + R"(","refresh_token":"r"})"
                                             : R"({"access_token":"a","refresh_token":")" + token + R"("})";
            // The status is 200 and the JSON is valid, which leaves the token's content as the
            // only reason to refuse.
            cloud->fail(QStringLiteral("POST /auth/v1/token"), {200, body, 0, false, 1});
            EXPECT_EQ(failure([] { Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("correct horse")); }),
                      QStringLiteral("The sign-in answer couldn't be read."))
                << body.left(80).toStdString();
        }
    }
    EXPECT_FALSE(Account::isSignedIn());

    // A refresh answered so signs out, as any refused refresh does, and nothing carries the token.
    signIn();
    advance(4000);
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {200, R"({"access_token":"a\r\nX: y","refresh_token":"r"})", 0, false, 1});
    cloud->clearRequests();
    // The REST call needs a renewal first. Its answer holds an unusable token, so the session ends
    // and the call itself is never made.
    EXPECT_EQ(failure([] { Account::restRequest(QStringLiteral("GET"), QStringLiteral("lv_profiles")); }),
              QStringLiteral("The server no longer accepts your sign-in, so you've been signed out. Sign in again to go on."));
    EXPECT_FALSE(Account::isSignedIn());
    // Renewal requests may appear in the log, but nothing under /rest/, where the token would have
    // gone into a header.
    for (const auto& r : cloud->requests()) EXPECT_FALSE(r.target.startsWith(QLatin1String("/rest/"))) << r.target.toStdString();
}

TEST_F(SignIn, AServersSentenceKeepsItsNul) {
    cloud->addUser(QStringLiteral("a@example.com"), QStringLiteral("correct horse"));
    // A sentence from a JSON answer is kept whole, unlike one from a link, where control
    // characters are removed. QString compares its full length, so the leading NUL counts.
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {400, R"({"msg":"\u0000Locked for now"})", 0, false, 1});
    EXPECT_EQ(failure([] { Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("correct horse")); }),
              QChar(0) + QStringLiteral("Locked for now"));
}

TEST_F(SignIn, PasswordSignInAndItsFailures) {
    cloud->addUser(QStringLiteral("a@example.com"), QStringLiteral("correct horse"));
    // A wrong password gets the app's own sentence, which also points to the link as another way
    // in.
    EXPECT_EQ(failure([] { Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("wrong")); }),
              QStringLiteral("That email and password don't match. Leave the password empty to get a sign-in link."));
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {429, R"({"msg":"Rate limit"})", 0, false, 1});
    EXPECT_EQ(failure([] { Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("correct horse")); }),
              QStringLiteral("Too many tries just now. Wait a minute and try again."));
    EXPECT_FALSE(Account::isSignedIn());
    // The planted fault covered one answer only, so the same password now goes through.
    const AccountSession session = Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("correct horse"));
    EXPECT_EQ(session.email, QStringLiteral("a@example.com"));
    EXPECT_FALSE(session.userID.isEmpty());
}

TEST_F(SignIn, ACodeIsSentAsItsDigits) {
    Account::sendSignInLink(QStringLiteral("a@example.com"));
    QString code = cloud->outbox().back().code;
    // Imitates a code typed with separators: 123456 would become "123 -456". The check on the
    // request body shows that only the digits are sent.
    code.insert(3, QStringLiteral(" -"));
    const AccountSession session = Account::verifyCode(QStringLiteral("a@example.com"), code);
    EXPECT_EQ(session.email, QStringLiteral("a@example.com"));
    const auto log = cloud->requests();
    EXPECT_EQ(log.back().target, QStringLiteral("/auth/v1/verify"));
    EXPECT_EQ(QJsonDocument::fromJson(log.back().body).object().value(QStringLiteral("token")).toString(), cloud->outbox().back().code);
    // Signing in used up the pending link request.
    EXPECT_FALSE(Account::pendingLinkRequest());
}

TEST_F(SignIn, PasswordAndProfile) {
    signIn();
    EXPECT_EQ(failure([] { Account::setPassword(QStringLiteral("abc")); }), QStringLiteral("Password should be at least 6 characters."));
    Account::setPassword(QStringLiteral("new password"));
    EXPECT_EQ(cloud->requests().back().method, QStringLiteral("PUT"));
    // Signing in with the new password proves that the server took it over.
    EXPECT_NO_THROW(Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("new password")));

    // No profile row yet is an ordinary result and gives nullopt, not an error.
    EXPECT_EQ(Account::fetchProfile(), std::nullopt);
    Account::saveProfile(QStringLiteral("Studio North"), true);
    const auto saved = cloud->requests().back();
    // The conflict column and the prefer header together make this an insert or update: the second
    // save replaces the user's row instead of adding another or failing.
    EXPECT_EQ(saved.target, QStringLiteral("/rest/v1/lv_profiles?on_conflict=user_id"));
    EXPECT_EQ(saved.headers.value(QStringLiteral("prefer")), QStringLiteral("resolution=merge-duplicates"));
    Account::saveProfile(QStringLiteral("Studio South"), false);
    EXPECT_EQ(Account::fetchProfile(), (AccountProfile{QStringLiteral("Studio South"), false}));

    // The tokens are still good here, but a profile row is keyed by the user id. Without one,
    // saveProfile stops before sending anything.
    AccountSession noUser = *Account::currentSession();
    noUser.userID.clear();
    Account::saveSession(noUser);
    cloud->clearRequests();
    EXPECT_EQ(failure([] { Account::saveProfile(QStringLiteral("x"), false); }), QStringLiteral("Sign in to your Lumivale account first."));
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(SignIn, AProfileRowThatDoesNotDecodeFails) {
    signIn();
    cloud->fail(QStringLiteral("GET /rest/v1/lv_profiles"), {200, R"([{"display_name":null,"share_full_size":true}])", 0, false, 1});
    // A row of the wrong shape is an error of its own, neither an AccountError nor a missing
    // profile.
    EXPECT_THROW(Account::fetchProfile(), std::invalid_argument);
}

TEST_F(SignIn, NoErrorOrRequestLineNamesAToken) {
    const AccountSession session = signIn();
    advance(4000);
    // The connection drops during the renewal, the moment when the refresh token has just been
    // sent, so the resulting sentence is where it could slip out.
    cloud->fail(QStringLiteral("POST /auth/v1/token"), {200, "", 0, true, 1});
    const QString sentence = failure([] { Account::accessToken(); });
    EXPECT_FALSE(sentence.contains(session.accessToken));
    EXPECT_FALSE(sentence.contains(session.refreshToken));
    // Only the targets are checked: the renewal has to carry the refresh token somewhere, but not
    // in its URL.
    for (const auto& r : cloud->requests()) EXPECT_FALSE(r.target.contains(session.refreshToken));
}

} // namespace
} // namespace lumivale::test
