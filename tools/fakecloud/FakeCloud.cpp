#include "FakeCloud.h"

#include "db/DatabaseQueue.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/socket.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace lumivale {
namespace {

// The generator fills whole 32-bit words, so `bytes` must be a multiple of 4 or the last bytes
// stay uninitialised. Base64 without padding turns 24 bytes into 32 characters and 12 into 16,
// none of which needs escaping in a URL.
QString randomToken(int bytes = 24) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// header.claims.signature, each base64url: the form of the hosted backend's access tokens.
QString webToken(const QString& userID, qint64 issuedAt, int lifetime) {
    const auto part = [](const QByteArray& bytes) { return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); };
    QJsonObject claims;
    claims.insert(QStringLiteral("sub"), userID);
    claims.insert(QStringLiteral("iat"), issuedAt);
    claims.insert(QStringLiteral("exp"), issuedAt + lifetime);
    claims.insert(QStringLiteral("jti"), randomToken(12));
    // The third part is random, not computed from the first two, so a client can read the claims
    // but not verify them. The server recognises a token by looking up the whole string in
    // access_token.
    return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.' + part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.') +
           randomToken(32);
}

// Sign-in recomputes this hash and compares the text, so addUser, the password change and sign-in
// must all build it here. A change to the order or the encoding in one place would lock users out.
QString passwordHash(const QString& salt, const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Qt gives milliseconds; the fixed digits 123 extend them to six places, as in
// 10:20:30.456123+00:00. Clients thus meet a longer fraction and a numeric offset instead of a Z.
QString nowWithFraction() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral("123+00:00");
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Anything that is not an array is written as an object, so a null or a plain value would come out
// as {}.
void answerJSON(httplib::Response& res, int status, const QJsonValue& value) {
    res.status = status;
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    res.set_content(body.toStdString(), "application/json");
}

QJsonObject message(const char* key, const QString& text) {
    QJsonObject o;
    o.insert(QLatin1String(key), text);
    return o;
}

} // namespace

struct FakeCloud::State {
    Options options;
    // Members are destroyed in reverse order, so the database declared below is closed before this
    // folder is deleted with its file.
    QTemporaryDir folder;
    std::unique_ptr<DatabaseQueue> db;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex lock; // guards the members below
    std::vector<LoggedRequest> log;
    std::vector<Mail> outbox;
    std::map<QString, std::deque<Fault>> faults;
    Switches switches;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // A fixed-length file name for any path, however long.
    QString blobFile(const QString& path) const {
        return folder.filePath(QStringLiteral("blobs/") +
                               QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex()));
    }

    // The size is passed separately because an upload is logged with an empty body and only its
    // byte count. Header names are lowered so that tests can look them up whatever case the client
    // used. The entry is built before the lock is taken, which keeps the locked part short.
    void record(const httplib::Request& req, const QByteArray& body, qint64 size) {
        LoggedRequest entry;
        entry.method = qs(req.method);
        entry.target = qs(req.target);
        for (const auto& [name, value] : req.headers) entry.headers.insert(qs(name).toLower(), qs(value));
        entry.body = body;
        entry.bodySize = size;
        std::lock_guard guard(lock);
        log.push_back(std::move(entry));
    }

    // Faults are keyed by the start of "METHOD /path", without the query. A matching request first
    // uses up `skip`, then `times`: with skip 1 and times 2 the first request passes, the next two
    // fail, and the fault is removed. A `times` of 1 or less fires once.
    std::optional<Fault> takeFault(const httplib::Request& req) {
        std::lock_guard guard(lock);
        const QString key = qs(req.method) + QLatin1Char(' ') + qs(req.path);
        // The map is walked in key order, so of two waiting routes that both match, the shorter
        // prefix comes first. The first match decides, even when it merely counts down its skip.
        for (auto& [route, queue] : faults) {
            if (queue.empty() || !key.startsWith(route)) continue;
            if (queue.front().skip > 0) {
                --queue.front().skip;
                return std::nullopt;
            }
            // Copied before the queue changes, since pop_front() would leave a reference dangling.
            Fault fault = queue.front();
            if (--queue.front().times <= 0) queue.pop_front();
            return fault;
        }
        return std::nullopt;
    }

    bool apiKeyOK(const httplib::Request& req) const { return qs(req.get_header_value("apikey")) == options.publishableKey; }

    // The user whose unexpired access token came as the bearer, or empty.
    QString caller(const httplib::Request& req) const {
        const QString header = qs(req.get_header_value("authorization"));
        if (!header.startsWith(QLatin1String("Bearer "))) return {};
        const QString token = header.mid(7);
        return db->read([&](Database& d) {
            // The comparison is strict, so a token is refused from the second it expires. A
            // lifetime of 0 therefore gives a token that is expired at birth.
            return d.fetchOneText(QStringLiteral("SELECT user_id FROM access_token WHERE token = ? AND expires_at > ?"),
                                  {token, QDateTime::currentSecsSinceEpoch()}).value_or(QString());
        });
    }

    QJsonObject tokenAnswer(const QString& userID, bool withUser) {
        int lifetime = 0;
        qint64 shift = 0;
        {
            // The switches are copied and the lock released before the database is used, so a slow
            // write does not hold up the log or the outbox.
            std::lock_guard guard(lock);
            lifetime = switches.accessTokenLifetime;
            shift = switches.issuedAtShift;
        }
        const QString access = webToken(userID, QDateTime::currentSecsSinceEpoch() + shift, lifetime);
        const QString refresh = randomToken();
        const QString email = db->write([&](Database& d) {
            // The stored expiry counts from the real clock, while the claims in the token carry
            // the shift. With a shift of -3600 and a lifetime of 3600 the token says it expires
            // now, yet the server accepts it for an hour. This lets tests see which clock a client
            // goes by.
            d.execute(QStringLiteral("INSERT INTO access_token (token, user_id, expires_at) VALUES (?, ?, ?)"),
                      {access, userID, QDateTime::currentSecsSinceEpoch() + lifetime});
            d.execute(QStringLiteral("INSERT INTO refresh_token (token, user_id, used) VALUES (?, ?, 0)"), {refresh, userID});
            return d.fetchOneText(QStringLiteral("SELECT email FROM user WHERE id = ?"), {userID}).value_or(QString());
        });
        QJsonObject answer;
        answer.insert(QStringLiteral("access_token"), access);
        answer.insert(QStringLiteral("token_type"), QStringLiteral("bearer"));
        answer.insert(QStringLiteral("expires_in"), lifetime);
        answer.insert(QStringLiteral("refresh_token"), refresh);
        if (withUser) {
            QJsonObject user;
            user.insert(QStringLiteral("id"), userID);
            user.insert(QStringLiteral("email"), email);
            answer.insert(QStringLiteral("user"), user);
        }
        return answer;
    }

    void install();
    void auth(const httplib::Request& req, httplib::Response& res);
    void rest(const httplib::Request& req, httplib::Response& res);
    void site(const httplib::Request& req, httplib::Response& res);
};

void FakeCloud::State::install() {
    // Runs before routing, so a fault can hit any request, including paths that have no route.
    // Unhandled passes the request on to its usual handler, and Handled ends it here.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<Fault> fault = takeFault(req);
        if (!fault) return httplib::Server::HandlerResponse::Unhandled;
        if (fault->delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(fault->delaySeconds));
        // A fault that only delays goes on to the real handler, which does its own logging;
        // recording it here as well would count the request twice.
        if (fault->thenAnswer) return httplib::Server::HandlerResponse::Unhandled;
        // No handler will see this request, so it is logged here. The body has not been read at
        // this point, which is why the entry is empty with size 0.
        record(req, {}, 0);
        res.status = fault->status;
        if (fault->drop) {
            // Promise a body and close before it.
            res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        } else {
            res.set_content(fault->body.toStdString(), "application/json");
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    // Logs before calling the handler, so requests that are then refused, for a bad key or an
    // expired token, show up in requests() too.
    auto withBody = [this](void (State::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            record(req, QByteArray::fromStdString(req.body), qint64(req.body.size()));
            (this->*handler)(req, res);
        };
    };
    // The patterns are regular expressions matched against the whole path. A method without a
    // route here, such as DELETE, gets httplib's own 404 and leaves no log entry.
    server.Post("/auth/v1/.*", withBody(&State::auth));
    server.Get("/auth/v1/user", withBody(&State::auth));
    server.Put("/auth/v1/user", withBody(&State::auth));
    server.Get("/rest/v1/.*", withBody(&State::rest));
    server.Post("/rest/v1/.*", withBody(&State::rest));
    server.Patch("/rest/v1/.*", withBody(&State::rest));
    server.Post("/api/.*", withBody(&State::site));

    // Blob uploads, streamed to a file; the token must be the one granted for this path and type.
    server.Put("/albums/.*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        // The leading slash is dropped because grants and blob rows hold paths in the form
        // albums/..., and the lookup below compares them exactly.
        const QString path = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.path)).mid(1);
        const QString header = qs(req.get_header_value("authorization"));
        const QString token = header.startsWith(QLatin1String("Bearer ")) ? header.mid(7) : QString();
        const auto grant = db->read([&](Database& d) {
            std::optional<std::pair<QString, QString>> row;
            d.forEachRow(QStringLiteral("SELECT user_id, content_type FROM blob_token WHERE token = ? AND path = ?"), {token, path},
                         [&](const Row& r) { row = std::make_pair(r.text(0), r.text(1)); });
            return row;
        });
        QDir().mkpath(folder.filePath(QStringLiteral("blobs")));
        // The bytes go to a side file first, so an earlier upload at the same path stays readable
        // until the new one has arrived and its grant is checked.
        QFile file(blobFile(path) + QStringLiteral(".part"));
        bool stored = file.open(QIODevice::WriteOnly);
        qint64 size = 0;
        // Returns true even after a failed write, so the body is read to its end, the size stays
        // complete and the client gets a proper answer instead of a broken connection.
        reader([&](const char* data, size_t length) {
            size += qint64(length);
            if (stored) stored = file.write(data, qint64(length)) == qint64(length);
            return true;
        });
        file.close();
        record(req, {}, size);
        // The grant is judged only after the body has been read: answering while the client is
        // still sending could cost it the reply. The content type must equal the one named when
        // the token was granted.
        if (!grant || grant->second != qs(req.get_header_value("x-content-type"))) {
            file.remove();
            answerJSON(res, 403, message("error", QStringLiteral("Access denied")));
            return;
        }
        // QFile::rename refuses to replace an existing file, so the old blob has to go first or a
        // second upload to the same path would fail.
        QFile::remove(blobFile(path));
        // A blob that could not be kept is a server failure, never a stored file.
        if (!stored || !file.rename(blobFile(path))) {
            file.remove();
            answerJSON(res, 507, message("error", QStringLiteral("The file couldn't be stored.")));
            return;
        }
        // The row is written once the file is in place, so blobPaths() does not list an upload
        // that failed. Uploading again replaces the row, as the path is its key.
        db->write([&](Database& d) {
            d.execute(QStringLiteral("INSERT OR REPLACE INTO blob (path, user_id, content_type, max_age, size) VALUES (?, ?, ?, ?, ?)"),
                      {path, grant->first, grant->second, qs(req.get_header_value("x-cache-control-max-age")), size});
        });
        QString url;
        {
            std::lock_guard guard(lock);
            url = switches.uploadURL;
        }
        if (url.isEmpty()) {
            // As a store answers: each segment percent-encoded.
            QStringList segments;
            // Segments are encoded one by one to keep the slashes: albums/a b/1.jpg becomes
            // albums/a%20b/1.jpg, whereas encoding the whole path would turn each slash into %2F.
            for (const QString& segment : path.split(QLatin1Char('/'))) segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
            url = base() + QLatin1Char('/') + segments.join(QLatin1Char('/'));
        }
        QJsonObject answer;
        answer.insert(QStringLiteral("url"), url);
        answer.insert(QStringLiteral("pathname"), path);
        answerJSON(res, 200, answer);
    });
    // The public files.
    server.Get("/albums/.*", [this](const httplib::Request& req, httplib::Response& res) {
        // Needs neither key nor token and is not logged, so downloads do not appear in requests().
        const QString path = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.path)).mid(1);
        QFile file(blobFile(path));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const QString type = db->read([&](Database& d) {
            return d.fetchOneText(QStringLiteral("SELECT content_type FROM blob WHERE path = ?"), {path}).value_or(QStringLiteral("application/octet-stream"));
        });
        res.set_content(file.readAll().toStdString(), type.toStdString());
    });
    server.Get("/a/.*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Album</body></html>", "text/html");
    });
    server.Get("/account", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Account</body></html>", "text/html");
    });
}

void FakeCloud::State::auth(const httplib::Request& req, httplib::Response& res) {
    if (!apiKeyOK(req)) return answerJSON(res, 401, message("message", QStringLiteral("Invalid API key")));
    // A body that is missing or not valid JSON parses to an empty object, so its fields read as
    // empty and the checks of each route answer with their usual error.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    const QString path = qs(req.path);
    if (path == QLatin1String("/auth/v1/user")) {
        const QString user = caller(req);
        if (user.isEmpty()) return answerJSON(res, 401, message("msg", QStringLiteral("Invalid token")));
        // A PUT changes the password and then falls through to the same answer as a GET. A missing
        // password reads as empty and is refused as too short. The salt is renewed with each
        // change, and tokens already issued stay valid.
        if (req.method == "PUT") {
            const QString password = body.value(QStringLiteral("password")).toString();
            if (password.size() < 6) return answerJSON(res, 422, message("msg", QStringLiteral("Password should be at least 6 characters.")));
            const QString salt = randomToken(12);
            db->write([&](Database& d) {
                d.execute(QStringLiteral("UPDATE user SET salt = ?, password_hash = ? WHERE id = ?"), {salt, passwordHash(salt, password), user});
            });
        }
        const QString email = db->read([&](Database& d) {
            return d.fetchOneText(QStringLiteral("SELECT email FROM user WHERE id = ?"), {user}).value_or(QString());
        });
        QJsonObject answer;
        answer.insert(QStringLiteral("id"), user);
        answer.insert(QStringLiteral("email"), email);
        return answerJSON(res, 200, answer);
    }
    if (path == QLatin1String("/auth/v1/otp")) {
        // Addresses are compared in lower case throughout, and addUser stores them that way.
        // Without this, the same address typed with a capital would count as a new user.
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        if (!email.contains(QLatin1Char('@'))) return answerJSON(res, 400, message("msg", QStringLiteral("Unable to validate email address: invalid format")));
        QString user = db->read([&](Database& d) {
            return d.fetchOneText(QStringLiteral("SELECT id FROM user WHERE email = ?"), {email}).value_or(QString());
        });
        // A user created here has no salt or password hash, so a password sign-in fails until a
        // PUT to /auth/v1/user sets one.
        if (user.isEmpty()) {
            if (!body.value(QStringLiteral("create_user")).toBool()) return answerJSON(res, 400, message("msg", QStringLiteral("Signups not allowed for otp")));
            user = QUuid::createUuid().toString(QUuid::WithoutBraces);
            db->write([&](Database& d) { d.execute(QStringLiteral("INSERT INTO user (id, email) VALUES (?, ?)"), {user, email}); });
        }
        // Each mail offers two ways in: a link that already carries a working token pair, and a
        // code for /auth/v1/verify. The HTTP answer holds neither, so a test has to take them from
        // outbox().
        const QJsonObject tokens = tokenAnswer(user, false);
        // bounded(900000) gives 0 to 899999, so codes run from 100000 to 999999 and have six
        // digits without padding.
        const QString code = QString::number(100000 + QRandomGenerator::system()->bounded(900000));
        db->write([&](Database& d) { d.execute(QStringLiteral("INSERT INTO code (code, user_id) VALUES (?, ?)"), {code, user}); });
        // The arg() calls apply to the fragment alone, not to the joined string, so a percent sign
        // in the redirect address cannot be mistaken for a placeholder.
        const QString link = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.get_param_value("redirect_to"))) +
                             QStringLiteral("#access_token=%1&expires_in=%2&refresh_token=%3&token_type=bearer&type=magiclink")
                                 .arg(tokens.value(QStringLiteral("access_token")).toString())
                                 .arg(tokens.value(QStringLiteral("expires_in")).toInt())
                                 .arg(tokens.value(QStringLiteral("refresh_token")).toString());
        {
            std::lock_guard guard(lock);
            outbox.push_back({email, link, code});
        }
        return answerJSON(res, 200, QJsonObject());
    }
    if (path == QLatin1String("/auth/v1/verify")) {
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        // Lookup and deletion share one write, so a code is gone once it has been accepted. The
        // user's other codes go with it, including those from earlier mails. The address must
        // match as well, because the table allows two users to hold the same code.
        const QString user = db->write([&](Database& d) {
            const QString found = d.fetchOneText(QStringLiteral("SELECT code.user_id FROM code JOIN user ON user.id = code.user_id "
                                                                "WHERE code.code = ? AND user.email = ?"),
                                                 {body.value(QStringLiteral("token")).toString(), email}).value_or(QString());
            d.execute(QStringLiteral("DELETE FROM code WHERE user_id = ?"), {found});
            return found;
        });
        if (user.isEmpty()) return answerJSON(res, 403, message("msg", QStringLiteral("Token has expired or is invalid")));
        return answerJSON(res, 200, tokenAnswer(user, true));
    }
    if (path == QLatin1String("/auth/v1/token") && req.get_param_value("grant_type") == "password") {
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        const QString password = body.value(QStringLiteral("password")).toString();
        const QString user = db->read([&](Database& d) {
            QString found;
            // A user without a salt has no password and is passed over, so no input, not even an
            // empty password, can match. Addresses are unique, so at most one row comes back.
            d.forEachRow(QStringLiteral("SELECT id, salt, password_hash FROM user WHERE email = ?"), {email}, [&](const Row& r) {
                if (!r.isNull(1) && passwordHash(r.text(1), password) == r.text(2)) found = r.text(0);
            });
            return found;
        });
        if (user.isEmpty()) {
            QJsonObject answer;
            answer.insert(QStringLiteral("error"), QStringLiteral("invalid_grant"));
            answer.insert(QStringLiteral("error_description"), QStringLiteral("Invalid login credentials"));
            return answerJSON(res, 400, answer);
        }
        return answerJSON(res, 200, tokenAnswer(user, true));
    }
    if (path == QLatin1String("/auth/v1/token") && req.get_param_value("grant_type") == "refresh_token") {
        const QString token = body.value(QStringLiteral("refresh_token")).toString();
        bool refuseReuse = true, omitUser = false;
        {
            std::lock_guard guard(lock);
            refuseReuse = switches.refuseRefreshReuse;
            omitUser = switches.omitUserOnRefresh;
        }
        // Checking the token and marking it used belong to one write, so that a second refresh
        // with the same token finds the mark. With refuseRefreshReuse off, a used token is
        // accepted again. An unknown token ends in the same "Already Used" error.
        const QString user = db->write([&](Database& d) {
            QString found;
            d.forEachRow(QStringLiteral("SELECT user_id, used FROM refresh_token WHERE token = ?"), {token}, [&](const Row& r) {
                if (!(refuseReuse && r.integer(1) != 0)) found = r.text(0);
            });
            d.execute(QStringLiteral("UPDATE refresh_token SET used = 1 WHERE token = ?"), {token});
            return found;
        });
        if (user.isEmpty()) {
            QJsonObject answer;
            answer.insert(QStringLiteral("error"), QStringLiteral("invalid_grant"));
            answer.insert(QStringLiteral("error_description"), QStringLiteral("Invalid Refresh Token: Already Used"));
            return answerJSON(res, 400, answer);
        }
        return answerJSON(res, 200, tokenAnswer(user, !omitUser));
    }
    answerJSON(res, 404, message("msg", QStringLiteral("Not found")));
}

void FakeCloud::State::rest(const httplib::Request& req, httplib::Response& res) {
    if (!apiKeyOK(req)) return answerJSON(res, 401, message("message", QStringLiteral("Invalid API key")));
    // A missing, unknown or expired token all give an empty user and the same 401, which a client
    // can take as its cue to refresh.
    const QString user = caller(req);
    if (user.isEmpty()) return answerJSON(res, 401, message("message", QStringLiteral("JWT expired")));
    const QString table = qs(req.path).mid(QStringLiteral("/rest/v1/").size());
    const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    const QString prefer = qs(req.get_header_value("prefer"));
    const QJsonObject denied = message("message", QStringLiteral("new row violates row-level security policy"));

    if (table == QLatin1String("lv_profiles")) {
        if (req.method == "GET") {
            // A user without a profile gets an empty array with status 200, not a 404, as a table
            // query would answer.
            QJsonArray rows;
            db->read([&](Database& d) {
                d.forEachRow(QStringLiteral("SELECT display_name, share_full_size FROM profile WHERE user_id = ?"), {user}, [&](const Row& r) {
                    QJsonObject row;
                    row.insert(QStringLiteral("display_name"), r.isNull(0) ? QJsonValue() : QJsonValue(r.text(0)));
                    row.insert(QStringLiteral("share_full_size"), r.integer(1) != 0);
                    rows.append(row);
                });
            });
            return answerJSON(res, 200, rows);
        }
        if (req.method == "POST") {
            const QJsonObject row = body.object();
            if (row.value(QStringLiteral("user_id")).toString() != user) return answerJSON(res, 403, denied);
            // Without this preference a second profile for the same user is a conflict and answers
            // 409; with it the new row takes the old one's place.
            const bool merge = prefer.contains(QLatin1String("resolution=merge-duplicates"));
            const bool exists = db->read([&](Database& d) {
                return d.fetchOneInteger(QStringLiteral("SELECT COUNT(*) FROM profile WHERE user_id = ?"), {user}).value_or(0) > 0;
            });
            if (exists && !merge) return answerJSON(res, 409, message("message", QStringLiteral("duplicate key value violates unique constraint")));
            db->write([&](Database& d) {
                // The whole row is replaced, not merged field by field: a body that leaves out
                // share_full_size stores 0, whatever was there before.
                d.execute(QStringLiteral("INSERT OR REPLACE INTO profile (user_id, display_name, share_full_size) VALUES (?, ?, ?)"),
                          {user, row.value(QStringLiteral("display_name")).toString(), row.value(QStringLiteral("share_full_size")).toBool() ? 1 : 0});
            });
            res.status = 201;
            return;
        }
    }
    if (table == QLatin1String("lv_albums")) {
        if (req.method == "GET") {
            // The one filter understood is status=eq.live; any other value lists albums of every
            // status. Rows are sorted by created_at as text, which follows time as long as the
            // stamps share one format.
            const bool liveOnly = req.get_param_value("status") == "eq.live";
            QJsonArray rows;
            db->read([&](Database& d) {
                d.forEachRow(QStringLiteral("SELECT id, title, folder, created_at, photo_count, cover_url, status FROM album "
                                            "WHERE user_id = ? ORDER BY created_at DESC"),
                             {user}, [&](const Row& r) {
                                 // Returns from the row callback, so it skips this album and the
                                 // listing goes on.
                                 if (liveOnly && r.text(6) != QLatin1String("live")) return;
                                 QJsonObject row;
                                 row.insert(QStringLiteral("id"), r.text(0));
                                 row.insert(QStringLiteral("title"), r.text(1));
                                 row.insert(QStringLiteral("folder"), r.isNull(2) ? QJsonValue() : QJsonValue(r.text(2)));
                                 row.insert(QStringLiteral("created_at"), r.text(3));
                                 row.insert(QStringLiteral("photo_count"), r.integer(4));
                                 row.insert(QStringLiteral("cover_url"), r.isNull(5) ? QJsonValue() : QJsonValue(r.text(5)));
                                 rows.append(row);
                             });
            });
            return answerJSON(res, 200, rows);
        }
        if (req.method == "POST") {
            const QJsonObject row = body.object();
            const QString id = row.value(QStringLiteral("id")).toString();
            if (id.isEmpty()) return answerJSON(res, 400, message("message", QStringLiteral("null value in column \"id\"")));
            const bool ignoreDuplicates = prefer.contains(QLatin1String("resolution=ignore-duplicates"));
            bool nullFolder = false;
            {
                std::lock_guard guard(lock);
                nullFolder = switches.nullFolder;
            }
            // The ownership check and the insert share one write, so the answer fits the row that
            // is really there.
            const int outcome = db->write([&](Database& d) {
                const std::optional<QString> owner = d.fetchOneText(QStringLiteral("SELECT user_id FROM album WHERE id = ?"), {id});
                // For an id that is taken: the caller's own album with ignore-duplicates gives 201
                // and stays unchanged, so a repeated request succeeds. Another user's album gives
                // 403 with that preference, and without it both cases give 409.
                if (owner) return *owner == user && ignoreDuplicates ? 201 : (ignoreDuplicates && *owner != user ? 403 : 409);
                const QJsonValue created = row.value(QStringLiteral("created_at"));
                const QJsonValue cover = row.value(QStringLiteral("cover_url"));
                // An album without a status starts as pending, which keeps it out of the eq.live
                // listing, and bytes starts at 0. The PATCH below fills in the final figures. A
                // client's own created_at is kept if it is a string.
                d.execute(QStringLiteral("INSERT INTO album (id, user_id, title, by_name, status, folder, created_at, photo_count, bytes, cover_url) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                          {id, user, row.value(QStringLiteral("title")).toString(), row.value(QStringLiteral("by_name")).toString(),
                           row.value(QStringLiteral("status")).toString(QStringLiteral("pending")),
                           nullFolder ? SqlValue() : SqlValue(QString()),
                           created.isString() ? created.toString() : nowWithFraction(),
                           qint64(row.value(QStringLiteral("photo_count")).toInteger()),
                           cover.isString() ? SqlValue(cover.toString()) : SqlValue()});
                return 201;
            });
            if (outcome == 403) return answerJSON(res, 403, denied);
            if (outcome == 409) return answerJSON(res, 409, message("message", QStringLiteral("duplicate key value violates unique constraint \"lv_albums_pkey\"")));
            res.status = 201;
            return;
        }
        if (req.method == "PATCH") {
            const QString id = qs(req.get_param_value("id")).mid(3); // "eq."
            const QJsonObject row = body.object();
            db->write([&](Database& d) {
                // Writes all four columns, so a field left out of the body is reset rather than
                // kept. The user in the condition keeps other people's albums untouched, and the
                // answer is 204 even when no row matched.
                d.execute(QStringLiteral("UPDATE album SET status = ?, photo_count = ?, bytes = ?, cover_url = ? WHERE id = ? AND user_id = ?"),
                          {row.value(QStringLiteral("status")).toString(), qint64(row.value(QStringLiteral("photo_count")).toInteger()),
                           qint64(row.value(QStringLiteral("bytes")).toInteger()), row.value(QStringLiteral("cover_url")).toString(), id, user});
            });
            res.status = 204;
            return;
        }
    }
    answerJSON(res, 404, message("message", QStringLiteral("relation does not exist")));
}

void FakeCloud::State::site(const httplib::Request& req, httplib::Response& res) {
    const QString user = caller(req);
    if (user.isEmpty()) return answerJSON(res, 401, message("error", QStringLiteral("Sign in first.")));
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    const QString albumID = body.value(QStringLiteral("albumId")).toString();
    const std::optional<QString> owner = db->read([&](Database& d) {
        return d.fetchOneText(QStringLiteral("SELECT user_id FROM album WHERE id = ?"), {albumID});
    });
    // Another user's album gets the same 404 as one that does not exist. Both actions below rely
    // on this check for the album's ownership.
    if (!owner || *owner != user) return answerJSON(res, 404, message("error", QStringLiteral("That album wasn't found.")));
    if (req.path == "/api/upload-tokens") {
        const QString folderPrefix = QStringLiteral("albums/") + albumID + QLatin1Char('/');
        QJsonObject tokens;
        for (const QJsonValue& file : body.value(QStringLiteral("files")).toArray()) {
            const QString path = file.toObject().value(QStringLiteral("path")).toString();
            // For album 42 a path must start with albums/42/ and contain no "..". Other paths are
            // left out without an error, so a client has to check that each file it asked for has
            // a token.
            if (!path.startsWith(folderPrefix) || path.contains(QLatin1String(".."))) continue;
            const QString token = randomToken();
            // The store keys files by their path without empty segments.
            const QString stored = path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
            db->write([&](Database& d) {
                d.execute(QStringLiteral("INSERT INTO blob_token (token, user_id, path, content_type) VALUES (?, ?, ?, ?)"),
                          {token, user, stored, file.toObject().value(QStringLiteral("contentType")).toString()});
            });
            // Keyed by the path as the client sent it, while the grant holds the stored form. A
            // request for albums/42//a.jpg is answered under that name, but the upload must go to
            // albums/42/a.jpg.
            tokens.insert(path, token);
        }
        QJsonObject answer;
        answer.insert(QStringLiteral("tokens"), tokens);
        return answerJSON(res, 200, answer);
    }
    if (req.path == "/api/delete-album") {
        // The paths are collected before their rows are deleted, because the file names are hashes
        // of them and could not be found afterwards. The files themselves are removed once the
        // write is done.
        const QStringList paths = db->write([&](Database& d) {
            const QStringList found = d.fetchTexts(QStringLiteral("SELECT path FROM blob WHERE path LIKE ? AND user_id = ?"),
                                                   {QStringLiteral("albums/") + albumID + QStringLiteral("/%"), user});
            d.execute(QStringLiteral("DELETE FROM blob WHERE path LIKE ? AND user_id = ?"), {QStringLiteral("albums/") + albumID + QStringLiteral("/%"), user});
            d.execute(QStringLiteral("DELETE FROM album WHERE id = ? AND user_id = ?"), {albumID, user});
            return found;
        });
        for (const QString& path : paths) QFile::remove(blobFile(path));
        QJsonObject answer;
        answer.insert(QStringLiteral("ok"), true);
        return answerJSON(res, 200, answer);
    }
    answerJSON(res, 404, message("error", QStringLiteral("Not found")));
}

FakeCloud::FakeCloud(Options options) : state_(std::make_unique<State>()) {
    // The state lives on the heap, so the references held by the server thread and the handlers
    // stay good after this constructor returns.
    State& s = *state_;
    s.options = std::move(options);
    if (!s.folder.isValid()) throw std::runtime_error("FakeCloud: no temporary folder");
    s.db = std::make_unique<DatabaseQueue>(s.folder.filePath(QStringLiteral("cloud.sqlite")));
    s.db->write([](Database& d) {
        d.execute(QStringLiteral("CREATE TABLE user (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, salt TEXT, password_hash TEXT)"));
        d.execute(QStringLiteral("CREATE TABLE access_token (token TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL)"));
        d.execute(QStringLiteral("CREATE TABLE refresh_token (token TEXT PRIMARY KEY, user_id TEXT NOT NULL, used INTEGER NOT NULL)"));
        d.execute(QStringLiteral("CREATE TABLE code (code TEXT NOT NULL, user_id TEXT NOT NULL)"));
        d.execute(QStringLiteral("CREATE TABLE profile (user_id TEXT PRIMARY KEY, display_name TEXT, share_full_size INTEGER NOT NULL)"));
        d.execute(QStringLiteral("CREATE TABLE album (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, title TEXT NOT NULL, by_name TEXT, "
                                 "status TEXT NOT NULL, folder TEXT, created_at TEXT NOT NULL, photo_count INTEGER NOT NULL, "
                                 "bytes INTEGER NOT NULL, cover_url TEXT)"));
        d.execute(QStringLiteral("CREATE TABLE blob_token (token TEXT PRIMARY KEY, user_id TEXT NOT NULL, path TEXT NOT NULL, content_type TEXT NOT NULL)"));
        d.execute(QStringLiteral("CREATE TABLE blob (path TEXT PRIMARY KEY, user_id TEXT NOT NULL, content_type TEXT NOT NULL, max_age TEXT, size INTEGER)"));
    });
    s.install();
    // A delayed fault sleeps on a worker thread, so several workers are needed for other requests
    // to be answered meanwhile. httplib takes ownership of the pool.
    s.server.new_task_queue = [] { return new httplib::ThreadPool(12); };
    // Address reuse only: httplib's default also shares the port, so a second fake on a taken port would
    // quietly split the requests with the first instead of failing.
    s.server.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // A requested port that is taken gives -1 instead of falling back to another, and port 0 or
    // less lets the system choose. Both failures end in the exception below.
    s.port = s.options.port > 0 ? (s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1)
                                : s.server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("FakeCloud: the port couldn't be bound");
    // Binding comes before the thread starts, so the port is known and a failure throws here, with
    // no thread left to join. The loop that follows waits until the server is running, so callers
    // can connect at once and the destructor has a running server to stop.
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloud::~FakeCloud() {
    // stop() makes the listening call return, and only then can the join finish. Destroying a
    // std::thread that is still joinable would end the program.
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

QString FakeCloud::baseURL() const { return state_->base(); }
int FakeCloud::port() const { return state_->port; }
const QString& FakeCloud::publishableKey() const { return state_->options.publishableKey; }

// An empty password stores NULL for salt and hash, which leaves the mail routes as the way to sign
// in. Addresses are unique, so each may be added once.
QString FakeCloud::addUser(const QString& email, const QString& password) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString salt = randomToken(12);
    state_->db->write([&](Database& d) {
        d.execute(QStringLiteral("INSERT INTO user (id, email, salt, password_hash) VALUES (?, ?, ?, ?)"),
                  {id, email.toLower(), password.isEmpty() ? SqlValue() : SqlValue(salt),
                   password.isEmpty() ? SqlValue() : SqlValue(passwordHash(salt, password))});
    });
    return id;
}

// An unknown address gives an empty string. addAlbums, addAlbum and issueTokens use the result
// unchecked, so the user must exist before they are called.
QString FakeCloud::userID(const QString& email) const {
    return state_->db->read([&](Database& d) {
        return d.fetchOneText(QStringLiteral("SELECT id FROM user WHERE email = ?"), {email.toLower()}).value_or(QString());
    });
}

// Returns a copy made under the lock, so a test can walk through it while the server adds more
// mail. requests() works the same way.
std::vector<FakeCloud::Mail> FakeCloud::outbox() const {
    std::lock_guard guard(state_->lock);
    return state_->outbox;
}

void FakeCloud::addAlbums(const QString& email, int n) {
    const QString user = userID(email);
    // The albums lie one second apart and end just before now: with n = 3 they are 3, 2 and 1
    // seconds old. Distinct times give the listing a definite order, with the highest number
    // first.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-n);
    // One write covers all the inserts. The ids depend on the user and the index alone, so a
    // second call for the same user would repeat them and break the primary key.
    state_->db->write([&](Database& d) {
        for (int i = 0; i < n; ++i) {
            // Ids of the server's own form, unique across users.
            const QString id = user.left(8) + QStringLiteral("%1").arg(i, 14, 10, QLatin1Char('0'));
            d.execute(QStringLiteral("INSERT INTO album (id, user_id, title, by_name, status, folder, created_at, photo_count, bytes, cover_url) "
                                     "VALUES (?, ?, ?, '', 'live', '', ?, ?, 0, NULL)"),
                      {id, user, QStringLiteral("Album %1").arg(i + 1), start.addSecs(i).toString(Qt::ISODateWithMs), qint64(1 + i % 40)});
        }
    });
}

// Gives the same JSON as a sign-in without an HTTP request, so the log and the queued faults are
// not touched.
QByteArray FakeCloud::issueTokens(const QString& email) {
    return QJsonDocument(state_->tokenAnswer(userID(email), true)).toJson(QJsonDocument::Compact);
}

void FakeCloud::setSwitches(const Switches& switches) {
    std::lock_guard guard(state_->lock);
    // Replaces the whole set, so a switch the caller leaves at its default is turned back.
    // Handlers read the switches per request, but tokens already issued keep the expiry they were
    // stored with.
    state_->switches = switches;
}

void FakeCloud::fail(const QString& route, const Fault& fault) {
    std::lock_guard guard(state_->lock);
    // Faults for one route queue up and are served in the order they were added, the next starting
    // once the previous one is used up.
    state_->faults[route].push_back(fault);
}

void FakeCloud::clearFaults() {
    std::lock_guard guard(state_->lock);
    // A request already sleeping in a delay holds its own copy of the fault and still finishes
    // with it.
    state_->faults.clear();
}

std::vector<FakeCloud::LoggedRequest> FakeCloud::requests() const {
    std::lock_guard guard(state_->lock);
    return state_->log;
}

void FakeCloud::clearRequests() {
    std::lock_guard guard(state_->lock);
    state_->log.clear();
}

std::vector<FakeCloud::AlbumRow> FakeCloud::albums() const {
    // Lists every user's albums, oldest first, unlike the REST listing, which is limited to the
    // caller and runs newest first.
    return state_->db->read([](Database& d) {
        std::vector<AlbumRow> rows;
        d.forEachRow(QStringLiteral("SELECT id, user_id, title, by_name, status, created_at, cover_url, folder, photo_count, bytes FROM album ORDER BY created_at"),
                     {}, [&](const Row& r) {
                         // The values are matched to AlbumRow by position, so its field order and
                         // this list must change together. The folder comes with a separate null
                         // flag, because a NULL would otherwise look like an empty text.
                         rows.push_back({r.text(0), r.text(1), r.text(2), r.optionalText(3).value_or(QString()), r.text(4), r.text(5),
                                         r.optionalText(6).value_or(QString()), r.isNull(7), r.optionalText(7).value_or(QString()),
                                         r.integer(8), r.integer(9)});
                     });
        return rows;
    });
}

void FakeCloud::addAlbum(const QString& email, const AlbumRow& row) {
    const QString user = userID(email);
    state_->db->write([&](Database& d) {
        // Empty fields get defaults: the status becomes live, where the REST insert would use
        // pending, the time becomes now, and the cover becomes NULL. The owner comes from the
        // address, not from the row.
        d.execute(QStringLiteral("INSERT INTO album (id, user_id, title, by_name, status, folder, created_at, photo_count, bytes, cover_url) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {row.id, user, row.title, row.byName, row.status.isEmpty() ? QStringLiteral("live") : row.status,
                   row.folderNull ? SqlValue() : SqlValue(row.folder), row.createdAt.isEmpty() ? nowWithFraction() : row.createdAt,
                   row.photoCount, row.bytes, row.coverURL.isEmpty() ? SqlValue() : SqlValue(row.coverURL)});
    });
}

QStringList FakeCloud::blobPaths() const {
    return state_->db->read([](Database& d) { return d.fetchTexts(QStringLiteral("SELECT path FROM blob ORDER BY path")); });
}

QByteArray FakeCloud::blob(const QString& path) const {
    QFile file(state_->blobFile(path));
    // A missing blob gives an empty array, the same as a stored file of no bytes; blobPaths()
    // tells the two apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString FakeCloud::blobContentType(const QString& path) const {
    return state_->db->read([&](Database& d) {
        return d.fetchOneText(QStringLiteral("SELECT content_type FROM blob WHERE path = ?"), {path}).value_or(QString());
    });
}

} // namespace lumivale
