#pragma once

#include "sharing/AccountError.h"
#include "sharing/AccountProfile.h"
#include "sharing/AccountSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace lumivale {

// The account client of the hosted backend: request builders, the stored session and the sign-in and
// profile operations. Every call that talks to the network blocks; run it on a worker, never on the UI
// thread. Failures throw AccountError, TransportError, TransferCancelled, or std::invalid_argument for
// an answer that is not JSON. No token is ever put into an error, a log or a command line.
namespace Account {

// ---- Requests ---------------------------------------------------------------------------------------
// POST backend/auth/v1/<path> with the publishable key; the answer body for 200-299.
QByteArray authRequest(const QString& path, const QJsonObject& body);
// backend/rest/v1/<path> with the signed-in user's token (refreshed when near expiry). REST and site calls
// answered 401 refresh the session and are sent once more.
QByteArray restRequest(const QString& method, const QString& path, const std::optional<QJsonValue>& body = std::nullopt,
                       const std::optional<QString>& prefer = std::nullopt, const std::atomic<bool>* stop = nullptr);
// POST site/api/<name> with the user's token and no key; the answer object (empty when not an object)
// for status 200 exactly. status, when given, receives the answer's status whenever one arrives.
QJsonObject siteRequest(const QString& name, const QJsonObject& body, const std::atomic<bool>* stop = nullptr,
                        int* status = nullptr);
// The sentence shown for a failed answer. A 401 gets a sentence of our own: what the server says then
// ("JWT expired") is not written for people.
QString serverMessage(const QByteArray& body, int status);
// Whether a token from a link, an answer or the store may go into a header: 1 to 4096 characters, each
// printable ASCII other than a space (JWTs and opaque tokens both are). Anything else could carry a line
// break into the request.
bool isWellFormedToken(const QString& token);
inline constexpr qsizetype maxTokenLength = 4096;
QString refusedSignInMessage();

// ---- Session store ------------------------------------------------------------------------------------
std::optional<AccountSession> currentSession();
bool isSignedIn();
// Stores the session (or removes it) and announces the change (AccountNotifier::changed), every time.
void saveSession(const std::optional<AccountSession>& session);
void signOut();
// True while the signed-in session lives only in this process: the keyring (no Secret Service, no default
// collection) refused it, so the next start finds the user signed out. The sentence that says so:
bool sessionKeptInMemoryOnly();
QString keptInMemoryOnlyMessage();
// The access token, refreshed first when it has 60 seconds or less left. One refresh runs at a time;
// callers that find the token stale meanwhile wait for it and take its result.
QString accessToken(const std::atomic<bool>* stop = nullptr);
// A token other than `refused`, which the server has just turned away before its time (a restart, a
// revocation): the session is refreshed unless another caller already did. A refused refresh signs out.
QString accessTokenReplacing(const QString& refused, const std::atomic<bool>* stop = nullptr);
// A new session from a token answer; "expires_in" missing or not a finite number counts as 3600 s,
// others are held to 0 .. 31,536,000 s.
AccountSession parseSession(const QByteArray& body, const QString& fallbackEmail);
// Reads the stored session on a worker thread, so the first currentSession() on the UI thread finds it
// loaded, then runs `then` there. Call once at start-up.
void loadInBackground(std::function<void()> then = {});
// Forgets the loaded state and the memory copy (tests: as at a process start).
void resetForTesting();

// ---- Sign-in link request -------------------------------------------------------------------------------
// A link sent from this app and not yet used: the address it went to and when. A sign-in link is taken
// only while one is pending (for an hour), only for that address, and only when its token is not one
// this app already signed in with nor issued (by its "iat") well before the request was sent.
struct LinkRequest {
    QString email;
    QDateTime sentAt;
    bool operator==(const LinkRequest&) const = default;
};
std::optional<LinkRequest> pendingLinkRequest();
// Restores a request kept by the app from an earlier run (no notice).
void restoreLinkRequest(const std::optional<LinkRequest>& request);
// Forgets the request ("Use a different email"); announces linkRequestChanged.
void clearLinkRequest();
inline constexpr int linkRequestLifetimeSeconds = 3600;

// ---- Sign-in and profile --------------------------------------------------------------------------------
void sendSignInLink(const QString& email);
AccountSession signInWithPassword(const QString& email, const QString& password);
AccountSession handleSignInLink(const QString& link);
AccountSession verifyCode(const QString& email, const QString& code);
void setPassword(const QString& password);
std::optional<AccountProfile> fetchProfile();
void saveProfile(const QString& displayName, bool shareFullSize);
QString accountPageURL();

} // namespace Account
} // namespace lumivale
