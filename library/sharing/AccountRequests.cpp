/*
 * Sends the account's HTTP requests: sign-in calls that carry only the publishable key, and table
 * and site calls that carry the user's token. Each first checks that sharing is configured, then
 * sends, and turns an answer it doesn't accept into an AccountError with a sentence to show.
 * Signed-in requests are passed as a builder function, so the same request can be made again
 * around a renewed token after a 401.
 */
#include "sharing/Account.h"

#include "sharing/HttpClient.h"
#include "sharing/ShareConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <functional>

namespace lumivale::Account {
namespace {

// A value that is neither array nor object, such as a string or null, is sent as {}, because
// toObject() then gives an empty object.
QByteArray jsonBytes(const QJsonValue& value) {
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Nothing leaves without a configured backend; the sentence says why.
void requireSetUp() {
    if (!ShareConfig::isSetUp()) throw AccountError::server(ShareConfig::notSetUpMessage);
}

// Sends with the user's token. A 401 means the server no longer takes that token before its time: the
// session is renewed and the request, which the server did not carry out, goes once more.
HttpResponse sendSignedIn(const std::function<HttpRequest(const QString& token)>& make, const std::atomic<bool>* stop) {
    const QString token = accessToken(stop);
    const HttpResponse answer = HttpClient::send(make(token), stop);
    if (answer.status != 401) return answer;
    // The refused token goes along so that a session another thread has already renewed is used as
    // it stands, not refreshed again. A second 401 is returned to the caller, not retried.
    return HttpClient::send(make(accessTokenReplacing(token, stop)), stop);
}

} // namespace

QString refusedSignInMessage() { return QStringLiteral("The server didn't accept your sign-in. Sign out and sign in again."); }

QString serverMessage(const QByteArray& body, int status) {
    if (status == 401) return refusedSignInMessage();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        if (status == 429) return QStringLiteral("Too many tries just now. Wait a minute and try again.");
        const QJsonObject o = document.object();
        // The first non-empty string in this order wins: {"msg": "", "error": "Bad code"} gives
        // "Bad code".
        for (const char* key : {"msg", "error_description", "message", "error"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isString() && !v.toString().isEmpty()) return v.toString();
        }
    }
    return QStringLiteral("The server answered %1.").arg(status);
}

bool isWellFormedToken(const QString& token) {
    if (token.isEmpty() || token.size() > maxTokenLength) return false;
    // Leaves 0x21 to 0x7E: a space, line break or non-ASCII character fails the token, so it can't
    // split the authorization header it is put into.
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

// Must not call accessToken(): the refresh runs this while holding refreshLock, which a nested
// refresh would try to lock again.
QByteArray authRequest(const QString& path, const QJsonObject& body) {
    requireSetUp();
    HttpRequest request;
    request.method = "POST";
    request.url = ShareConfig::backendURL() + QStringLiteral("/auth/v1/") + path;
    request.headers = {{"apikey", ShareConfig::publishableKey().toUtf8()}, {"content-type", "application/json"}};
    request.body = jsonBytes(body);
    request.idleSeconds = ShareConfig::idleTimeout(60);
    const HttpResponse answer = HttpClient::send(request);
    if (answer.status >= 200 && answer.status <= 299) return answer.body;
    throw AccountError::server(serverMessage(answer.body, answer.status));
}

QByteArray restRequest(const QString& method, const QString& path, const std::optional<QJsonValue>& body,
                       const std::optional<QString>& prefer, const std::atomic<bool>* stop) {
    requireSetUp();
    // The builder captures by reference, which holds because sendSignedIn() calls it, once or
    // twice, before it returns.
    const HttpResponse answer = sendSignedIn(
        [&](const QString& token) {
            HttpRequest request;
            request.method = method.toUtf8();
            request.url = ShareConfig::backendURL() + QStringLiteral("/rest/v1/") + path;
            request.headers = {{"apikey", ShareConfig::publishableKey().toUtf8()},
                               {"authorization", "Bearer " + token.toUtf8()},
                               {"content-type", "application/json"}};
            if (prefer) request.headers.emplace_back("prefer", prefer->toUtf8());
            if (body) request.body = jsonBytes(*body);
            request.idleSeconds = ShareConfig::idleTimeout(60);
            return request;
        },
        stop);
    if (answer.status >= 200 && answer.status <= 299) return answer.body;
    throw AccountError::server(serverMessage(answer.body, answer.status), answer.status);
}

QJsonObject siteRequest(const QString& name, const QJsonObject& body, const std::atomic<bool>* stop, int* status) {
    requireSetUp();
    const HttpResponse answer = sendSignedIn(
        [&](const QString& token) {
            HttpRequest request;
            request.method = "POST";
            request.url = ShareConfig::siteURL() + QStringLiteral("/api/") + name;
            request.headers = {{"authorization", "Bearer " + token.toUtf8()}, {"content-type", "application/json"}};
            request.body = jsonBytes(body);
            request.idleSeconds = ShareConfig::idleTimeout(120);
            return request;
        },
        stop);
    // Set before the throws below, so the caller has the HTTP status even when the answer ends in
    // an exception; a failure before that leaves it untouched.
    if (status) *status = answer.status;
    if (answer.status == 401) throw AccountError::server(refusedSignInMessage());
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    // Only 200 counts as success here, unlike the 2xx range of the other two; a 200 whose body
    // isn't an object returns an empty one.
    if (answer.status == 200) return object;
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString()) throw AccountError::server(error.toString());
    throw AccountError::server(QStringLiteral("The server answered %1.").arg(answer.status));
}

} // namespace lumivale::Account
