#pragma once

#include <QByteArray>
#include <optional>

namespace lumivale::SecretStore {

// The one stored secret of the account session: an item of the desktop's Secret Service with the
// attributes service "org.lumivale.Lumivale.account" and account "session". Without a session bus (a
// server, CI) there is no Secret Service and nothing is stored: the caller keeps the session in memory.
// A call gives up after five seconds. Any thread; blocking.

bool available();
// The item's data; none when there is no item or no service.
std::optional<QByteArray> read();
// Replaces the item. False when it could not be stored.
bool write(const QByteArray& data);
void remove();

} // namespace lumivale::SecretStore
