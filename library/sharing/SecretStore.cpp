/*
 * Reads, replaces and clears one item of the desktop's Secret Service through libsecret's blocking
 * calls. Each operation asks available first, then creates a Deadline and passes its cancellable
 * into the call, so a keyring that doesn't respond can be given up on. Error details are dropped:
 * read shows a failure as no data, write as false, and remove not at all.
 */
#include "sharing/SecretStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumivale::SecretStore {
namespace {

// SECRET_SCHEMA_DONT_MATCH_NAME makes lookups go by the attributes alone. The entry with a null
// name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.lumivale.Lumivale.account",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

constexpr const char* service = "org.lumivale.Lumivale.account";
constexpr const char* account = "session";

// Cancels the call it guards when it has not returned within five seconds (a locked or hung keyring).
class Deadline {
public:
    Deadline() : cancellable_(g_cancellable_new()), watcher_([this] {
        std::unique_lock lock(lock_);
        // The predicate ends the wait at once if finished_ was set before it began, and a spurious
        // wakeup doesn't count as the end.
        if (!done_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; }))
            g_cancellable_cancel(cancellable_);
    }) {}
    // Setting the flag under the lock keeps the watcher from missing it between its test and its
    // wait. The join comes before the unref because the watcher may still be cancelling.
    ~Deadline() {
        {
            std::lock_guard lock(lock_);
            finished_ = true;
        }
        done_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* cancellable() const { return cancellable_; }

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    GCancellable* cancellable_;
    // Declared last because members are initialised in this order: the thread uses all the others
    // as soon as it starts.
    std::thread watcher_;
};

} // namespace

bool available() {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    return !bus.isEmpty();
}

std::optional<QByteArray> read() {
    if (!available()) return std::nullopt;
    Deadline deadline;
    GError* error = nullptr;
    // The attributes are name and value pairs ended by nullptr. A null result means either no item
    // or an error.
    gchar* secret = secret_password_lookup_sync(schema(), deadline.cancellable(), &error, "service", service, "account", account, nullptr);
    if (error) g_error_free(error);
    if (!secret) return std::nullopt;
    QByteArray data(secret);
    secret_password_free(secret);
    return data;
}

bool write(const QByteArray& data) {
    if (!available()) return false;
    Deadline deadline;
    GError* error = nullptr;
    // libsecret takes the secret as a C string, so data must not contain a NUL byte.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Lumivale account", data.constData(),
                                                       deadline.cancellable(), &error, "service", service, "account", account, nullptr);
    if (error) g_error_free(error);
    return stored;
}

void remove() {
    if (!available()) return;
    Deadline deadline;
    GError* error = nullptr;
    secret_password_clear_sync(schema(), deadline.cancellable(), &error, "service", service, "account", account, nullptr);
    if (error) g_error_free(error);
}

} // namespace lumivale::SecretStore
