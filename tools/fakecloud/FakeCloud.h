#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace lumivale {

// A stand-in for the hosted account backend, the album site and the blob store, on 127.0.0.1 at a free
// port: the auth, REST, site-API and blob routes the sharing client uses, and the uploaded files served
// back. Users, tokens, profiles and albums live in a SQLite file of its own (removed with the instance);
// every read and write sees only the rows of the user whose token came with the request. It keeps a log
// of requests, an outbox of sign-in mails, and can be told to fail a route in scripted ways.
class FakeCloud {
public:
    struct Options {
        int port = 0;                                   // 0: a free one
        QString publishableKey = QStringLiteral("fake-publishable-key");
    };

    struct LoggedRequest {
        QString method;
        QString target;                                 // path and query as sent
        QHash<QString, QString> headers;                // names in lower case
        QByteArray body;                                // empty for blob uploads (see bodySize)
        qint64 bodySize = 0;
    };

    // One sign-in mail: its link (tokens in the fragment) and the one-time code.
    struct Mail {
        QString email;
        QString link;
        QString code;
    };

    // How the next matching request fails. A route is "METHOD /path-prefix" (the query not included).
    struct Fault {
        int status = 500;
        QByteArray body = "{\"message\":\"Scripted failure\"}";
        double delaySeconds = 0;  // wait this long before answering (past the client's idle limit: a time-out)
        bool drop = false;        // close the connection mid-answer
        int times = 1;
        int skip = 0;             // let this many matching requests through first
        bool thenAnswer = false;  // after the delay, answer as usual (a slow route, not a failing one)
    };

    // Access tokens are of the JSON web token form, with "sub", "iat" and "exp" claims (not signed).
    struct Switches {
        bool refuseRefreshReuse = true; // a refresh token works once
        bool nullFolder = false;        // new albums get a null folder
        bool omitUserOnRefresh = false; // refresh answers carry no "user"
        int accessTokenLifetime = 3600; // seconds
        qint64 issuedAtShift = 0;       // seconds added to the "iat" of new access tokens (a skewed server clock)
        QString uploadURL;              // when set, every stored blob is answered with this "url" (a hostile store)
    };

    explicit FakeCloud(Options options);
    FakeCloud() : FakeCloud(Options{}) {}
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    QString baseURL() const; // http://127.0.0.1:<port>
    int port() const;
    const QString& publishableKey() const;

    // A user with a password (empty: only links and codes); returns the user's id.
    QString addUser(const QString& email, const QString& password = {});
    QString userID(const QString& email) const;
    std::vector<Mail> outbox() const;
    // n live albums of the user, made at once (one transaction), newest last; returns nothing.
    void addAlbums(const QString& email, int n);
    // A session for the user at once (as a password sign-in would give): the token answer's JSON.
    QByteArray issueTokens(const QString& email);

    void setSwitches(const Switches& switches);
    void fail(const QString& route, const Fault& fault);
    void clearFaults();

    std::vector<LoggedRequest> requests() const;
    void clearRequests();

    // Backend state, for checks.
    struct AlbumRow {
        QString id, userID, title, byName, status, createdAt, coverURL;
        bool folderNull = false;
        QString folder;
        qint64 photoCount = 0, bytes = 0;
    };
    std::vector<AlbumRow> albums() const;
    // Puts a row into the albums table as given, for the user: ids, titles and counts the app would never
    // write ("", "..", -5, a title with line breaks) as a hostile backend could answer them.
    void addAlbum(const QString& email, const AlbumRow& row);
    // Paths of stored blobs (under "albums/"), and a blob's bytes.
    QStringList blobPaths() const;
    QByteArray blob(const QString& path) const;
    QString blobContentType(const QString& path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lumivale
