/*
 * Lists the account's live albums, deletes single ones, and moves the list an earlier version kept
 * on disk into the account. listAlbums runs that move and the left-online retries first, so its
 * query already sees their results; then it drops rows with unusable ids and words a notice from
 * the two counts. The move relies on the owner file that noteLegacyOwner writes, and without a
 * match between that file and the session it leaves the old list untouched.
 */
#include "sharing/AlbumSharer.h"

#include "catalog/Catalog.h"
#include "sharing/Account.h"
#include "sharing/ServerValues.h"
#include "support/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace lumivale::AlbumSharer {

namespace {

// Each count gets its own sentence, in the singular or plural; 1 unreadable and 3 refused give two
// sentences with a space between, and two zeros give an empty text.
QString leftOutSentence(int unreadable, int refused) {
    QStringList sentences;
    if (unreadable == 1) sentences << QStringLiteral("1 album couldn't be shown: the server sent it without a usable id.");
    else if (unreadable > 1)
        sentences << QStringLiteral("%1 albums couldn't be shown: the server sent them without a usable id.").arg(unreadable);
    if (refused == 1) sentences << QStringLiteral("1 album from an earlier version belongs to another account and was left out.");
    else if (refused > 1)
        sentences << QStringLiteral("%1 albums from an earlier version belong to another account and were left out.").arg(refused);
    return sentences.join(QLatin1Char(' '));
}

// The server turned this one row away (another account's id, a row it won't take): asking again
// would bring the same answer. Failures of the service itself are not refusals.
bool refusedRow(const AccountError& e) {
    // A 403 counts as a refusal. 401 (not signed in), 408 (timed out) and 429 (too many requests)
    // depend on the moment and not on the row, so a later try may go through.
    return e.errorCase() == AccountError::Case::server && e.status() >= 400 && e.status() < 500 && e.status() != 401 &&
           e.status() != 408 && e.status() != 429;
}

// None means no owner was ever noted; an empty text means the file was written while no user was
// known. migrateLocalAlbums adopts nothing in either case.
std::optional<QString> legacyOwner() {
    QFile file(legacyOwnerPath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.read(1024)).trimmed();
}

} // namespace

std::vector<SharedAlbum> listAlbums(QString* notice) {
    // An error thrown by the move ends the listing here, before the query; retryLeftOnline
    // swallows its own failures.
    const int refused = migrateLocalAlbums();
    retryLeftOnline();
    const QByteArray body = Account::restRequest(
        QStringLiteral("GET"),
        QStringLiteral("lv_albums?select=id,title,folder,created_at,photo_count,cover_url&status=eq.live&order=created_at.desc"));
    std::vector<SharedAlbum> albums = SharedAlbum::listFromJSON(body);
    // An id becomes a link on the site ("/a/.." is its root) and the name of a removal.
    const auto unusable = std::remove_if(albums.begin(), albums.end(), [](const SharedAlbum& a) { return !ServerValues::isAlbumID(a.id); });
    // remove_if has moved the usable rows to the front, so the length of the tail is the number
    // left out. It must be taken before the erase.
    const int unreadable = int(albums.end() - unusable);
    albums.erase(unusable, albums.end());
    for (SharedAlbum& album : albums) album.count = std::max<qint64>(0, album.count);
    if (notice) *notice = leftOutSentence(unreadable, refused);
    return albums;
}

// Unlike deletedOrGone, this passes a 404 on to the caller as an error.
void deleteAlbum(const SharedAlbum& album) {
    QJsonObject body;
    body.insert(QStringLiteral("albumId"), album.id);
    (void)Account::siteRequest(QStringLiteral("delete-album"), body);
}

QString legacyFilePath() {
    return QFileInfo(Catalog::defaultURL()).absolutePath() + QStringLiteral("/shared-albums.json");
}

QString legacyOwnerPath() {
    return QFileInfo(Catalog::defaultURL()).absolutePath() + QStringLiteral("/shared-albums.owner");
}

void noteLegacyOwner() {
    // An owner file that exists is final, even an empty one: otherwise whoever is signed in at a
    // later start could be taken for the writer.
    if (!QFileInfo::exists(legacyFilePath()) || QFileInfo::exists(legacyOwnerPath())) return;
    const std::optional<AccountSession> session = Account::currentSession();
    // A user id, not a secret: it only says whose list this is.
    (void)writeFileAtomically(legacyOwnerPath(), session ? session->userID.toUtf8() : QByteArray());
}

// The early returns of 0 leave the file where it is, so the move is tried again at the next
// listing.
int migrateLocalAlbums() {
    const QString path = legacyFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Nothing here was ever large; a file past the answer limit is not a list we wrote.
    if (file.size() > 16 * 1024 * 1024) return 0;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isArray()) return 0;
    const QJsonArray albums = document.array();
    // Checked before anything is sent: one entry that is not an object holds back the whole list.
    for (const QJsonValue& album : albums) {
        if (!album.isObject()) return 0;
    }
    // Only the account that wrote the list takes its albums; when that can't be known, nobody does.
    const std::optional<QString> owner = legacyOwner();
    const std::optional<AccountSession> session = Account::currentSession();
    if (!owner || owner->isEmpty() || !session || session->userID != *owner) return 0;

    int refused = 0;
    for (const QJsonValue& value : albums) {
        const QJsonObject album = value.toObject();
        // Entries without a text id are passed over and not counted, so the notice doesn't mention
        // them.
        if (album.isEmpty() || !album.value(QStringLiteral("id")).isString()) continue;
        if (!ServerValues::isAlbumID(album.value(QStringLiteral("id")).toString())) {
            ++refused;
            continue;
        }
        QJsonObject row;
        row.insert(QStringLiteral("id"), album.value(QStringLiteral("id")));
        const QJsonValue title = album.value(QStringLiteral("title"));
        row.insert(QStringLiteral("title"), title.isString() ? title.toString() : QStringLiteral("Photos"));
        const QJsonValue count = album.value(QStringLiteral("count"));
        // A count of 12 equals its whole value and is kept; 2.5 does not and becomes 0; -3 is
        // whole but is raised to 0.
        const bool wholeCount = count.isDouble() && count.toDouble() == double(count.toInteger());
        row.insert(QStringLiteral("photo_count"), wholeCount ? std::max<qint64>(0, count.toInteger()) : 0);
        row.insert(QStringLiteral("status"), QStringLiteral("live"));
        if (album.value(QStringLiteral("created")).isString()) row.insert(QStringLiteral("created_at"), album.value(QStringLiteral("created")));
        const QJsonValue urls = album.value(QStringLiteral("urls"));
        if (urls.isArray()) {
            const QJsonArray list = urls.toArray();
            // The cover is the first address with "/w/" in it, the folder share uploads web copies
            // to. If any entry is not text, the row goes without a cover.
            const bool allText = std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); });
            if (allText) {
                for (const QJsonValue& url : list) {
                    if (url.toString().contains(QLatin1String("/w/"))) {
                        row.insert(QStringLiteral("cover_url"), url);
                        break;
                    }
                }
            }
        }
        // Rows already in the account are ignored as duplicates, so a list that broke off halfway
        // can be sent again from the start. An error that is no refusal leaves the file in place
        // for that.
        try {
            (void)Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums?on_conflict=id"), QJsonValue(row),
                                       QStringLiteral("resolution=ignore-duplicates"));
        } catch (const AccountError& e) {
            // One refused row must not stop every later listing; the others go on.
            if (!refusedRow(e)) throw;
            ++refused;
        }
    }
    // The owner file goes only after the list: if the list can't be removed, the next move still
    // needs to know its writer.
    if (QFile::remove(path)) QFile::remove(legacyOwnerPath());
    return refused;
}

} // namespace lumivale::AlbumSharer
