#pragma once

#include <QObject>

namespace lumivale {

// Tells the app's UI thread that the stored account session was saved (a sign-in, a refresh, a sign-out),
// and that the pending sign-in link request changed (the app keeps it in its settings).
class AccountNotifier : public QObject {
    Q_OBJECT
public:
    // The one notifier, living on the application's thread.
    static AccountNotifier& instance();
    // Queue a changed() / linkRequestChanged() to the notifier's thread. Any thread.
    static void postChanged();
    static void postLinkRequestChanged();

Q_SIGNALS:
    void changed();
    void linkRequestChanged();

private:
    AccountNotifier() = default;
};

} // namespace lumivale
