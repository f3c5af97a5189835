#pragma once

#include <QString>

namespace lumivale::ShareConfig {

// Where the account client and album publishing send their requests, and the backend's publishable key.
// The build sets them (empty unless configured); an empty value means sharing is not set up.
struct Values {
    QString backendURL; // scheme and host, no trailing slash
    QString siteURL;
    QString blobURL;
    QString publishableKey;
    // Seconds of silence after which a request gives up; 0 keeps each request's own limit.
    int idleTimeout = 0;
};

// The values in force: the build's, or those given to useValues. Any thread.
Values values();
// Replaces the build's values for this process (tests, tools). Throws std::invalid_argument when an
// address is not https and not on a loopback host, so a token never travels in the clear.
void useValues(const Values& values);
// Back to the build's values.
void useBuildValues();

// Every address and the key are given.
bool isSetUp();
// https, or http to a loopback host (127.0.0.0/8, ::1, localhost); an empty text is allowed (unset).
bool acceptableBaseURL(const QString& url);

QString backendURL();
QString siteURL();
QString blobURL();
QString publishableKey();
// The idle limit for a request whose own limit is `seconds`.
int idleTimeout(int seconds);

inline const QString notSetUpMessage = QStringLiteral("Album sharing isn't set up in this build.");

} // namespace lumivale::ShareConfig
