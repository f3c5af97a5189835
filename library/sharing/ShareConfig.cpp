/*
 * Supplies the addresses, key and idle limit that sharing uses: those compiled into the build,
 * unless useValues has put another set in their place. The override is one optional behind a
 * mutex, and the accessors all go through values, which returns a copy. Two accessor calls may
 * therefore see different sets if a change falls between them; code that needs a matching set
 * should take one Values.
 */
#include "sharing/ShareConfig.h"

#include "sharing/SharingBuildConfig.h"

#include <QStringList>
#include <QUrl>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace lumivale::ShareConfig {
namespace {

std::mutex overrideLock;
std::optional<Values> overridden; // guarded by overrideLock; written by useValues, read by values()

QString trimmedBase(const char* text) {
    QString url = QString::fromUtf8(text).trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

} // namespace

Values values() {
    {
        std::lock_guard lock(overrideLock);
        if (overridden) return *overridden;
    }
    return {trimmedBase(LUMIVALE_SHARE_BACKEND_URL), trimmedBase(LUMIVALE_SHARE_SITE_URL),
            trimmedBase(LUMIVALE_SHARE_BLOB_URL), QString::fromUtf8(LUMIVALE_SHARE_PUBLISHABLE_KEY), 0};
}

void useValues(const Values& given) {
    // All three are checked before the override is touched, so a throw leaves the values in force
    // as they were.
    for (const QString& url : {given.backendURL, given.siteURL, given.blobURL}) {
        if (!acceptableBaseURL(url)) throw std::invalid_argument("A sharing address must use https.");
    }
    Values v = given;
    for (QString* url : {&v.backendURL, &v.siteURL, &v.blobURL}) {
        while (url->endsWith(QLatin1Char('/'))) url->chop(1);
    }
    std::lock_guard lock(overrideLock);
    overridden = v;
}

void useBuildValues() {
    std::lock_guard lock(overrideLock);
    overridden.reset();
}

bool isSetUp() {
    // One copy for the four tests, so a change by another thread can't mix two sets.
    const Values v = values();
    return !v.backendURL.isEmpty() && !v.siteURL.isEmpty() && !v.blobURL.isEmpty() && !v.publishableKey.isEmpty();
}

bool acceptableBaseURL(const QString& text) {
    // Empty means unset and passes, so a caller that needs an address must test for that itself,
    // as isStoreAddress does.
    if (text.isEmpty()) return true;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
    // 127.0.0.0/8 written as four decimal numbers.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
    // Each part must be a number from 0 to 255, so a host name such as "127.0.0.example" is
    // refused.
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255) return false;
    }
    return true;
}

QString backendURL() { return values().backendURL; }
QString siteURL() { return values().siteURL; }
QString blobURL() { return values().blobURL; }
QString publishableKey() { return values().publishableKey; }

// With 5 configured, idleTimeout(600) gives 5; with 0 it gives 600.
int idleTimeout(int seconds) {
    const int given = values().idleTimeout;
    return given > 0 ? given : seconds;
}

} // namespace lumivale::ShareConfig
