#include "sharing/AccountSession.h"

#include "sharing/Account.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace lumivale {

QByteArray AccountSession::toJSON() const {
    QJsonObject o;
    o.insert(QStringLiteral("accessToken"), accessToken);
    o.insert(QStringLiteral("refreshToken"), refreshToken);
    o.insert(QStringLiteral("expiresAt"), expiresAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    o.insert(QStringLiteral("email"), email);
    o.insert(QStringLiteral("userID"), userID);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AccountSession> AccountSession::fromJSON(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();
    for (const char* key : {"accessToken", "refreshToken", "expiresAt", "email", "userID"}) {
        if (!o.value(QLatin1String(key)).isString()) return std::nullopt;
    }
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString date = o.value(QStringLiteral("expiresAt")).toString();
    if (!form.match(date).hasMatch()) return std::nullopt;
    // Read as UTC from the start: read as local time, an hour the clocks skip would be no time at all.
    const QDate day = QDate::fromString(date.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(date.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime expiresAt(day, time, QTimeZone::utc());
    // Stored by an earlier version from any link: a token that could break a header makes no session.
    if (!Account::isWellFormedToken(o.value(QStringLiteral("accessToken")).toString()) ||
        !Account::isWellFormedToken(o.value(QStringLiteral("refreshToken")).toString()))
        return std::nullopt;
    return AccountSession{o.value(QStringLiteral("accessToken")).toString(), o.value(QStringLiteral("refreshToken")).toString(),
                          expiresAt, o.value(QStringLiteral("email")).toString(), o.value(QStringLiteral("userID")).toString()};
}

} // namespace lumivale
