#pragma once

#include <QString>

namespace lumivale::ServerValues {

// Values the backend and the store answer are outside input: each is checked before it is used.

// An album id of the form the app makes and the site serves: 22 characters from A-Z, a-z, 0-9, "-"
// and "_". Anything else ("", "..", a path) would make a link to some other page of the site.
bool isAlbumID(const QString& id);

// A public address answered by the blob store: http or https on the store's configured host or a host
// under it (the store serves files from a subdomain), https unless the host is a loopback one, without
// user information. "javascript:…" and addresses elsewhere are refused.
bool isStoreAddress(const QString& url);

// The detail of an upload whose answer named an address that isStoreAddress refuses.
inline const QString foreignAddressMessage = QStringLiteral("The server answered with an address that isn't its own.");

} // namespace lumivale::ServerValues
