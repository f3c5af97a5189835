/*
 * Account changes posted from whichever thread become signals emitted by the event loop of the
 * notifier's thread, not inside the caller's own stack.
 */
#include "sharing/AccountNotifier.h"

#include <QCoreApplication>
#include <QThread>

namespace lumivale {

AccountNotifier& AccountNotifier::instance() {
    static AccountNotifier* notifier = [] {
        auto* made = new AccountNotifier;
        // With no application object yet, the notifier stays on the thread that first called here.
        if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
        return made;
    }();
    return *notifier;
}

void AccountNotifier::postChanged() {
    AccountNotifier* notifier = &instance();
    QMetaObject::invokeMethod(notifier, [notifier] { Q_EMIT notifier->changed(); }, Qt::QueuedConnection);
}

void AccountNotifier::postLinkRequestChanged() {
    AccountNotifier* notifier = &instance();
    QMetaObject::invokeMethod(notifier, [notifier] { Q_EMIT notifier->linkRequestChanged(); }, Qt::QueuedConnection);
}

} // namespace lumivale
