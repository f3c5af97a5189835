/*
 * Keeps a small JSON file of albums whose deletion failed, and tries those deletions again. A
 * publishing that can't undo its album adds an entry through keepLeftOnline; retryLeftOnline later
 * asks the site to delete each one and forgets those that are gone. A change reads the whole file,
 * edits the entries in memory and writes them all back under one lock, while requests to the site
 * run with the lock free. Entries carry a user id that reading and forgetting must match, so
 * accounts that share a catalog folder leave each other's entries alone.
 */
#include "sharing/AlbumSharer.h"

#include "catalog/Catalog.h"
#include "sharing/Account.h"
#include "sharing/SharingClock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <mutex>

namespace lumivale::AlbumSharer {
namespace {

// One writer at a time: the publishing thread, the listing and the sheet's removal may all change it.
std::mutex fileLock;

struct Entry {
    QString id, title, userID;
    QDateTime when;
};

// Entries that don't read are dropped: the file is ours, small, and holds nothing that can't be lost.
std::vector<Entry> readLocked() {
    // The caller holds fileLock: the mutex isn't recursive, so taking it here again would hang. A
    // missing or oversized file reads as an empty list.
    QFile file(leftOnlineFilePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) return {};
    std::vector<Entry> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = value.toObject();
        Entry e{o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("title")).toString(),
                o.value(QStringLiteral("userID")).toString(),
                QDateTime::fromString(o.value(QStringLiteral("when")).toString(), Qt::ISODate)};
        // A retry can't do without the id and the user; a missing title or an unreadable date is
        // let through.
        if (!e.id.isEmpty() && !e.userID.isEmpty()) entries.push_back(std::move(e));
    }
    return entries;
}

void writeLocked(const std::vector<Entry>& entries) {
    // No file at all is how an empty list is stored.
    if (entries.empty()) {
        QFile::remove(leftOnlineFilePath());
        return;
    }
    QJsonArray array;
    for (const Entry& e : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), e.id);
        o.insert(QStringLiteral("title"), e.title);
        o.insert(QStringLiteral("userID"), e.userID);
        o.insert(QStringLiteral("when"), e.when.toUTC().toString(Qt::ISODate));
        array.append(o);
    }
    // QSaveFile replaces the old file only at commit, so a write that breaks off leaves the
    // earlier list whole.
    QSaveFile out(leftOnlineFilePath());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

// Empty when nobody is signed in. readLocked drops entries without a user id, so an empty user
// matches none of them.
QString currentUser() {
    const std::optional<AccountSession> session = Account::currentSession();
    return session ? session->userID : QString();
}

void forget(const QString& id, const QString& userID) {
    std::lock_guard lock(fileLock);
    std::vector<Entry> entries = readLocked();
    std::erase_if(entries, [&](const Entry& e) { return e.id == id && e.userID == userID; });
    writeLocked(entries);
}

} // namespace

// Whether the site no longer has the album: deleted, or never made (a row insert that was stopped).
bool deletedOrGone(const QString& albumID, const std::atomic<bool>* stop) {
    int status = 0;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("albumId"), albumID);
        (void)Account::siteRequest(QStringLiteral("delete-album"), body, stop, &status);
        return true;
    } catch (const AccountError&) {
        // A 404 counts as success: without it, an album whose row was never made would stay in the
        // list and be asked for again at every listing.
        if (status == 404) return true;
        throw;
    }
}

void keepLeftOnline(const QString& albumID, const QString& title) {
    const QString user = currentUser();
    if (user.isEmpty()) return; // no account to try it again with
    std::lock_guard lock(fileLock);
    std::vector<Entry> entries = readLocked();
    entries.push_back({albumID, title, user, SharingClock::now()});
    writeLocked(entries);
}

QString leftOnlineFilePath() {
    return QFileInfo(Catalog::defaultURL()).absolutePath() + QStringLiteral("/albums-left-online.json");
}

std::vector<SharedAlbum> albumsLeftOnline() {
    const QString user = currentUser();
    std::lock_guard lock(fileLock);
    std::vector<SharedAlbum> albums;
    for (const Entry& e : readLocked()) {
        if (e.userID != user) continue;
        SharedAlbum album;
        album.id = e.id;
        album.title = e.title;
        album.created = e.when;
        albums.push_back(std::move(album));
    }
    return albums;
}

void retryLeftOnline() {
    const QString user = currentUser();
    // The loop runs over a copy, and albumsLeftOnline has let go of fileLock by now; forget takes
    // that lock itself.
    for (const SharedAlbum& album : albumsLeftOnline()) {
        // Caught for each album, so one that fails keeps its entry and the next ones still get
        // their try.
        try {
            if (deletedOrGone(album.id, nullptr)) forget(album.id, user);
        } catch (...) {
        }
    }
}

void removeLeftOnline(const SharedAlbum& album) {
    const QString user = currentUser();
    // A failed delete throws before forget is reached, so the entry stays for a later try.
    if (deletedOrGone(album.id, nullptr)) forget(album.id, user);
}

} // namespace lumivale::AlbumSharer
