#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace lumivale {

// Who is signed in, and the backend's tokens for them.
struct AccountSession {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    QString email;
    QString userID; // empty when the backend did not say

    bool operator==(const AccountSession&) const = default;

    // The stored form: one object with the five members, "expiresAt" as an internet date-time in UTC with
    // whole seconds ("2025-03-01T09:30:00Z").
    QByteArray toJSON() const;
    // None when a member is missing, mistyped, or the date is in another form.
    static std::optional<AccountSession> fromJSON(const QByteArray& json);
};

} // namespace lumivale
