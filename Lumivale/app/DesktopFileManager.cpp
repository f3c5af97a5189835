/*
 * Turns a path into a request to the desktop's file manager and returns before the answer is in,
 * so a fallback folder may open later, from the event loop.
 */
#include "app/DesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace lumivale {

namespace {

void openFolderWithDesktop(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

// Asks the file manager service; when there is none (or it refuses), opens `fallbackFolder` instead.
void callFileManager(const QString& method, const QString& path, const QString& fallbackFolder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderWithDesktop(fallbackFolder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", method);
    // ShowFolders and ShowItems both take a list of URIs and a startup id, here left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // No reply within 3000 ms counts as an error and opens the fallback. The watcher has no
    // parent, so it deletes itself once finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallbackFolder](auto* w) {
        if (w->isError()) openFolderWithDesktop(fallbackFolder);
        w->deleteLater();
    });
}

} // namespace

void DesktopFileManager::showFolder(const QString& path) { callFileManager("ShowFolders", path, path); }

void DesktopFileManager::revealFile(const QString& path) {
    // The fallback can't select a file, so it opens the holding folder: /a/b.jpg gives /a.
    callFileManager("ShowItems", path, QFileInfo(path).absolutePath());
}

} // namespace lumivale
