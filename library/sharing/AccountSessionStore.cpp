/*
 * Keeps the signed-in session in the secret store with a copy in memory, and hands out access
 * tokens, renewing them when needed. The store is read on first use; afterwards reads come from
 * the copy, and saveSession() changes both. A renewal holds refreshLock throughout but takes
 * sessionLock only briefly, through currentSession() and saveSession(), so plain session reads
 * don't wait for the network. Code that already holds sessionLock must use loadLocked(), since the
 * mutex isn't recursive.
 */
#include "sharing/Account.h"

#include "sharing/AccountNotifier.h"
#include "sharing/SecretStore.h"
#include "sharing/SharingClock.h"
#include "sharing/TransferError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lumivale::Account {
namespace {

// The memory copy of the stored session. sessionLock guards cachedSession and sessionLoaded and is held
// across the secret store's read and writes, so the store and the copy never disagree.
std::mutex sessionLock;
std::optional<AccountSession> cachedSession;
bool sessionLoaded = false;
bool keptInMemoryOnly = false; // the keyring refused the session last saved

// One refresh at a time: a caller holds it from reading the stale session to saving the new one.
std::mutex refreshLock;

std::optional<AccountSession> loadLocked() {
    if (!sessionLoaded) {
        // Set before the read, so an empty store, or data that fromJSON() rejects, also counts as
        // loaded and isn't read again on each call.
        sessionLoaded = true;
        if (const std::optional<QByteArray> data = SecretStore::read()) cachedSession = AccountSession::fromJSON(*data);
    }
    return cachedSession;
}

bool hasTimeLeft(const AccountSession& session) {
    // A token in its last minute counts as expired, so that it doesn't run out on its way to the
    // server: 61 s left passes, exactly 60 s does not.
    return SharingClock::now().msecsTo(session.expiresAt) > 60000;
}

} // namespace

double clampedLifetime(double seconds); // shared with the sign-in link reading

double clampedLifetime(double seconds) {
    // NaN and infinity give one hour, as a missing lifetime does in parseSession(). The rest is
    // held between 0 and 365 days, so -5 becomes 0 and the later conversion to milliseconds can't
    // overflow.
    if (!std::isfinite(seconds)) return 3600;
    return std::clamp(seconds, 0.0, 31536000.0);
}

std::optional<AccountSession> currentSession() {
    std::lock_guard lock(sessionLock);
    return loadLocked();
}

bool isSignedIn() { return currentSession().has_value(); }

void saveSession(const std::optional<AccountSession>& session) {
    std::lock_guard lock(sessionLock);
    cachedSession = session;
    sessionLoaded = true;
    SecretStore::remove();
    // Without a session the && stops before the write, so a sign-out only removes. After a failed
    // write the session still works from memory.
    keptInMemoryOnly = session && !SecretStore::write(session->toJSON());
    AccountNotifier::postChanged();
}

void signOut() { saveSession(std::nullopt); }

bool sessionKeptInMemoryOnly() {
    std::lock_guard lock(sessionLock);
    return keptInMemoryOnly && cachedSession.has_value();
}

QString keptInMemoryOnlyMessage() {
    return QStringLiteral("Your keyring couldn't keep this sign-in, so you'll be signed out when Lumivale quits.");
}

void loadInBackground(std::function<void()> then) {
    // `then` runs on this detached thread, not the caller's, so whatever it refers to must still
    // exist when the read is done.
    std::thread([then = std::move(then)] {
        (void)currentSession();
        if (then) then();
    }).detach();
}

void resetForTesting() {
    std::lock_guard lock(sessionLock);
    cachedSession.reset();
    sessionLoaded = false;
    keptInMemoryOnly = false;
}

namespace {

// The session's token while `usable` holds for it; otherwise the session is refreshed first.
QString tokenRenewedUnless(const std::function<bool(const AccountSession&)>& usable, const std::atomic<bool>* stop) {
    const std::optional<AccountSession> seen = currentSession();
    if (!seen) throw AccountError::notSignedIn();
    if (usable(*seen)) return seen->accessToken;

    std::lock_guard refreshing(refreshLock);
    // Another caller may have refreshed (or signed out) while this one waited.
    const std::optional<AccountSession> session = currentSession();
    if (!session) throw AccountError::notSignedIn();
    // The caller's own test is applied again: a session that changed during the wait but is still
    // unusable goes on to the refresh.
    if (session->refreshToken != seen->refreshToken && usable(*session)) return session->accessToken;
    // The last point at which `stop` counts: authRequest() isn't given the flag, so a refresh once
    // begun isn't cancelled by it.
    if (stop && stop->load()) throw TransferCancelled();

    AccountSession renewed;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("refresh_token"), session->refreshToken);
        renewed = parseSession(authRequest(QStringLiteral("token?grant_type=refresh_token"), body), session->email);
    } catch (const AccountError& e) {
        if (e.errorCase() != AccountError::Case::server) throw;
        saveSession(std::nullopt);
        throw AccountError::sessionEnded();
    }
    // An answer that does not name the user keeps who it was.
    if (renewed.userID.isEmpty()) renewed.userID = session->userID;
    saveSession(renewed);
    return renewed.accessToken;
}

} // namespace

QString accessToken(const std::atomic<bool>* stop) {
    return tokenRenewedUnless([](const AccountSession& s) { return hasTimeLeft(s); }, stop);
}

QString accessTokenReplacing(const QString& refused, const std::atomic<bool>* stop) {
    // The refused token is unusable however much time it has left, which forces a refresh unless
    // the session already holds another one.
    return tokenRenewedUnless([&refused](const AccountSession& s) { return s.accessToken != refused && hasTimeLeft(s); }, stop);
}

AccountSession parseSession(const QByteArray& body, const QString& fallbackEmail) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) throw std::invalid_argument("The answer couldn't be read.");
    const QJsonObject o = document.object();
    const QJsonValue access = o.value(QStringLiteral("access_token"));
    const QJsonValue refresh = o.value(QStringLiteral("refresh_token"));
    if (!document.isObject() || !access.isString() || !refresh.isString() || !isWellFormedToken(access.toString()) ||
        !isWellFormedToken(refresh.toString()))
        throw AccountError::server(QStringLiteral("The sign-in answer couldn't be read."));
    const QJsonValue expiresIn = o.value(QStringLiteral("expires_in"));
    const double lifetime = expiresIn.isDouble() ? clampedLifetime(expiresIn.toDouble()) : 3600;
    AccountSession session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    // Counted from this computer's clock, which hasTimeLeft() also reads, so a constant difference
    // from the server's clock doesn't matter: 3600 received at 12:00 gives 13:00.
    session.expiresAt = SharingClock::now().addMSecs(qint64(lifetime * 1000));
    session.email = fallbackEmail;
    const QJsonValue user = o.value(QStringLiteral("user"));
    if (user.isObject()) {
        const QJsonObject u = user.toObject();
        if (u.value(QStringLiteral("email")).isString()) session.email = u.value(QStringLiteral("email")).toString();
        if (u.value(QStringLiteral("id")).isString()) session.userID = u.value(QStringLiteral("id")).toString();
    }
    return session;
}

} // namespace lumivale::Account
