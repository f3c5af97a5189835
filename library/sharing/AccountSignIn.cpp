#include "sharing/Account.h"

#include "sharing/AccountNotifier.h"
#include "sharing/HttpClient.h"
#include "sharing/ShareConfig.h"
#include "sharing/SharingClock.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace lumivale::Account {

double clampedLifetime(double seconds);

namespace {

std::mutex linkLock;
std::optional<LinkRequest> pendingLink; // guarded by linkLock
QSet<QByteArray> usedLinks;             // guarded by linkLock: digests of the access tokens of links signed in with

// Clocks of the server and of this computer may differ; a link's token is taken as issued for the
// request when it is no older than the request by more than this.
constexpr qint64 clockSlackSeconds = 300;

QByteArray linkDigest(const QString& accessToken) {
    return QCryptographicHash::hash(accessToken.toUtf8(), QCryptographicHash::Sha256);
}

// The "iat" (issued at, seconds since 1970) of a token of the JSON web token form; none for another form.
std::optional<qint64> issuedAt(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    if (!decoded) return std::nullopt;
    const QJsonValue iat = QJsonDocument::fromJson(*decoded).object().value(QStringLiteral("iat"));
    if (!iat.isDouble()) return std::nullopt;
    return qint64(iat.toDouble());
}

// Whether the link's token comes from an earlier link than the request now pending: one this app has
// already signed in with, or one issued before the request was sent. The link itself says nothing of
// the request it answers (the backend sends every link to the same fixed address), so the token is all
// there is to tell them apart by.
bool answersEarlierRequest(const QString& accessToken, const LinkRequest& request) {
    {
        std::lock_guard lock(linkLock);
        if (usedLinks.contains(linkDigest(accessToken))) return true;
    }
    const std::optional<qint64> issued = issuedAt(accessToken);
    return issued && *issued < request.sentAt.toSecsSinceEpoch() - clockSlackSeconds;
}

void setLinkRequest(const std::optional<LinkRequest>& request) {
    {
        std::lock_guard lock(linkLock);
        pendingLink = request;
    }
    AccountNotifier::postLinkRequestChanged();
}

QString normalisedEmail(const QString& email) { return email.trimmed().toLower(); }

// Every successful sign-in ends here: the link request is used up.
AccountSession signedIn(const AccountSession& session) {
    saveSession(session);
    if (pendingLinkRequest()) setLinkRequest(std::nullopt);
    return session;
}

QString percentDecodedOrRaw(const QString& value) {
    // A malformed escape ("%" not followed by two hex digits) keeps the raw text, "+" included.
    for (qsizetype i = value.indexOf(QLatin1Char('%')); i >= 0; i = value.indexOf(QLatin1Char('%'), i + 1)) {
        if (i + 2 >= value.size() || !isxdigit(value[i + 1].toLatin1()) || !isxdigit(value[i + 2].toLatin1())) return value;
    }
    // "+" is a space before decoding, so that an encoded "%2B" stays a plus.
    const QByteArray bytes = QByteArray::fromPercentEncoding(QString(value).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) return value; // not UTF-8
    return decoded;
}

void collectParameters(const QString& text, QHash<QString, QString>& into) {
    for (const QString& piece : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        while (start < piece.size() && piece[start] == QLatin1Char('=')) ++start;
        const qsizetype equals = piece.indexOf(QLatin1Char('='), start);
        if (equals < 0) continue;
        const QString name = piece.mid(start, equals - start);
        const QString value = piece.mid(equals + 1);
        if (name.isEmpty() || value.isEmpty()) continue;
        into.insert(name, percentDecodedOrRaw(value));
    }
}

[[noreturn]] void linkFails(const QString& sentence) { throw AccountError::server(sentence); }

const QString linkDidntWork = QStringLiteral("That sign-in link didn't work. Send a new one.");

// A link's own error sentence as it may be shown: control characters gone, white space trimmed; nothing
// printable left gives the general sentence.
QString shownLinkError(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control) kept += c;
    }
    kept = kept.trimmed();
    const bool printable = std::any_of(kept.begin(), kept.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    return printable ? kept.left(200) : linkDidntWork;
}

} // namespace

std::optional<LinkRequest> pendingLinkRequest() {
    std::lock_guard lock(linkLock);
    if (pendingLink && pendingLink->sentAt.secsTo(SharingClock::now()) > linkRequestLifetimeSeconds) pendingLink.reset();
    return pendingLink;
}

void restoreLinkRequest(const std::optional<LinkRequest>& request) {
    std::lock_guard lock(linkLock);
    pendingLink = request;
}

void clearLinkRequest() { setLinkRequest(std::nullopt); }

void sendSignInLink(const QString& email) {
    const QString target = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("lumivale://auth")));
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("create_user"), true);
    (void)authRequest(QStringLiteral("otp?redirect_to=") + target, body);
    setLinkRequest(LinkRequest{normalisedEmail(email), SharingClock::now()});
}

AccountSession signInWithPassword(const QString& email, const QString& password) {
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    try {
        return signedIn(parseSession(authRequest(QStringLiteral("token?grant_type=password"), body), email));
    } catch (const AccountError& e) {
        if (e.errorCase() == AccountError::Case::server && e.sentence().toLower().contains(QLatin1String("invalid")))
            throw AccountError::server(
                QStringLiteral("That email and password don't match. Leave the password empty to get a sign-in link."));
        throw;
    }
}

AccountSession handleSignInLink(const QString& link) {
    // Read by hand, not through QUrl, which would repair malformed escapes and lower-case the scheme.
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon < 0 || link.left(colon) != QLatin1String("lumivale")) linkFails(QStringLiteral("That link isn't a Lumivale sign-in link."));
    // Any program may open such a link; only one this app asked for counts.
    const std::optional<LinkRequest> requested = pendingLinkRequest();
    if (!requested) linkFails(QStringLiteral("That sign-in link wasn't asked for here. Send a new one."));

    QHash<QString, QString> parameters;
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    const QString beforeFragment = hash < 0 ? link : link.left(hash);
    const qsizetype question = beforeFragment.indexOf(QLatin1Char('?'));
    if (hash >= 0) collectParameters(link.mid(hash + 1), parameters);
    if (question >= 0) collectParameters(beforeFragment.mid(question + 1), parameters);

    const QString error = parameters.contains(QStringLiteral("error_description")) ? parameters.value(QStringLiteral("error_description"))
                                                                                  : parameters.value(QStringLiteral("error"));
    if (parameters.contains(QStringLiteral("error_description")) || parameters.contains(QStringLiteral("error"))) {
        if (error.contains(QLatin1String("expired")))
            linkFails(QStringLiteral("That sign-in link has expired or was already used. Send a new one."));
        linkFails(shownLinkError(error));
    }
    const QString access = parameters.value(QStringLiteral("access_token"));
    const QString refresh = parameters.value(QStringLiteral("refresh_token"));
    if (access.isEmpty() || refresh.isEmpty()) linkFails(QStringLiteral("That sign-in link is missing its details. Send a new one."));
    // The tokens go into a header and the store: a forged link must not smuggle in a line of its own.
    if (!isWellFormedToken(access) || !isWellFormedToken(refresh))
        linkFails(linkDidntWork);
    if (answersEarlierRequest(access, *requested))
        linkFails(QStringLiteral("That sign-in link has expired or was already used. Send a new one."));

    if (!ShareConfig::isSetUp()) throw AccountError::server(ShareConfig::notSetUpMessage);
    HttpRequest request;
    request.url = ShareConfig::backendURL() + QStringLiteral("/auth/v1/user");
    request.headers = {{"apikey", ShareConfig::publishableKey().toUtf8()}, {"authorization", "Bearer " + access.toUtf8()}};
    request.idleSeconds = ShareConfig::idleTimeout(60);
    const HttpResponse answer = HttpClient::send(request);
    if (answer.status != 200) linkFails(linkDidntWork);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) throw std::invalid_argument("The answer couldn't be read.");
    const QJsonObject user = document.object();
    if (!document.isObject() || !user.value(QStringLiteral("id")).isString())
        linkFails(linkDidntWork);

    AccountSession session;
    session.accessToken = access;
    session.refreshToken = refresh;
    bool numeric = false;
    const double lifetime = parameters.value(QStringLiteral("expires_in")).toDouble(&numeric);
    session.expiresAt = SharingClock::now().addMSecs(qint64((numeric ? clampedLifetime(lifetime) : 3600) * 1000));
    session.email = user.value(QStringLiteral("email")).toString();
    session.userID = user.value(QStringLiteral("id")).toString();
    if (normalisedEmail(session.email) != requested->email)
        linkFails(QStringLiteral("That sign-in link is for another email address."));
    {
        std::lock_guard lock(linkLock);
        usedLinks.insert(linkDigest(access));
    }
    return signedIn(session);
}

AccountSession verifyCode(const QString& email, const QString& code) {
    QString digits;
    for (const QChar c : code) {
        if (c.isDigit()) digits.append(c);
    }
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("email"));
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("token"), digits);
    return signedIn(parseSession(authRequest(QStringLiteral("verify"), body), email));
}

void setPassword(const QString& password) {
    const QString token = accessToken();
    HttpRequest request;
    request.method = "PUT";
    request.url = ShareConfig::backendURL() + QStringLiteral("/auth/v1/user");
    request.headers = {{"apikey", ShareConfig::publishableKey().toUtf8()},
                       {"authorization", "Bearer " + token.toUtf8()},
                       {"content-type", "application/json"}};
    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.idleSeconds = ShareConfig::idleTimeout(60);
    const HttpResponse answer = HttpClient::send(request);
    if (answer.status < 200 || answer.status > 299) throw AccountError::server(serverMessage(answer.body, answer.status));
}

std::optional<AccountProfile> fetchProfile() {
    const QByteArray body = restRequest(QStringLiteral("GET"), QStringLiteral("lv_profiles?select=display_name,share_full_size"));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) throw std::invalid_argument("The profile couldn't be read.");
    std::optional<AccountProfile> first;
    for (const QJsonValue& row : document.array()) {
        const QJsonObject o = row.toObject();
        const QJsonValue name = o.value(QStringLiteral("display_name"));
        const QJsonValue fullSize = o.value(QStringLiteral("share_full_size"));
        if (!row.isObject() || !name.isString() || !fullSize.isBool()) throw std::invalid_argument("The profile couldn't be read.");
        if (!first) first = AccountProfile{name.toString(), fullSize.toBool()};
    }
    return first;
}

void saveProfile(const QString& displayName, bool shareFullSize) {
    const std::optional<AccountSession> session = currentSession();
    if (!session || session->userID.isEmpty()) throw AccountError::notSignedIn();
    QJsonObject body;
    body.insert(QStringLiteral("user_id"), session->userID);
    body.insert(QStringLiteral("display_name"), displayName);
    body.insert(QStringLiteral("share_full_size"), shareFullSize);
    (void)restRequest(QStringLiteral("POST"), QStringLiteral("lv_profiles?on_conflict=user_id"), QJsonValue(body),
                      QStringLiteral("resolution=merge-duplicates"));
}

QString accountPageURL() {
    const QString site = ShareConfig::siteURL();
    return site.isEmpty() ? QString() : site + QStringLiteral("/account");
}

} // namespace lumivale::Account
