/*
 * Checks the form of an album id and whether an address belongs to the configured blob store.
 * Neither test keeps state, but isStoreAddress reads ShareConfig at each call and so follows a
 * change of configuration.
 */
#include "sharing/ServerValues.h"

#include "sharing/ShareConfig.h"

#include <QUrl>

namespace lumivale::ServerValues {

bool isAlbumID(const QString& id) {
    if (id.size() != 22) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!kept) return false;
    }
    return true;
}

bool isStoreAddress(const QString& text) {
    // https, or http to a loopback host: the same rule as for the configured addresses.
    if (text.isEmpty() || !ShareConfig::acceptableBaseURL(text)) return false;
    const QUrl url(text, QUrl::StrictMode);
    const QUrl store(ShareConfig::blobURL(), QUrl::StrictMode);
    if (!url.isValid() || !store.isValid() || store.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString host = url.host();
    if (host == store.host()) {
        // Fills in the scheme's default port, so an address with ":443" equals one without a port
        // under https.
        const int usual = url.scheme() == QLatin1String("https") ? 443 : 80;
        return url.scheme() == store.scheme() && url.port(usual) == store.port(usual);
    }
    // The added dot keeps the match on a label boundary: for a store host "blob.example",
    // "a.blob.example" passes and "myblob.example" doesn't.
    return url.scheme() == QLatin1String("https") && url.port(443) == 443 && host.endsWith(QLatin1Char('.') + store.host());
}

} // namespace lumivale::ServerValues
