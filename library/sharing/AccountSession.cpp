#include "sharing/AccountSession.h"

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
    QDateTime expiresAt = QDateTime::fromString(date.chopped(1), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!expiresAt.isValid()) return std::nullopt;
    expiresAt.setTimeZone(QTimeZone::utc());
    return AccountSession{o.value(QStringLiteral("accessToken")).toString(), o.value(QStringLiteral("refreshToken")).toString(),
                          expiresAt, o.value(QStringLiteral("email")).toString(), o.value(QStringLiteral("userID")).toString()};
}

} // namespace lumivale
