#include "sharing/AlbumSharer.h"

#include "catalog/Catalog.h"
#include "sharing/Account.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace lumivale::AlbumSharer {

std::vector<SharedAlbum> listAlbums() {
    migrateLocalAlbums();
    retryLeftOnline();
    const QByteArray body = Account::restRequest(
        QStringLiteral("GET"),
        QStringLiteral("lv_albums?select=id,title,folder,created_at,photo_count,cover_url&status=eq.live&order=created_at.desc"));
    return SharedAlbum::listFromJSON(body);
}

void deleteAlbum(const SharedAlbum& album) {
    QJsonObject body;
    body.insert(QStringLiteral("albumId"), album.id);
    (void)Account::siteRequest(QStringLiteral("delete-album"), body);
}

QString legacyFilePath() {
    return QFileInfo(Catalog::defaultURL()).absolutePath() + QStringLiteral("/shared-albums.json");
}

void migrateLocalAlbums() {
    const QString path = legacyFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Nothing here was ever large; a file past the answer limit is not a list we wrote.
    if (file.size() > 16 * 1024 * 1024) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isArray()) return;
    const QJsonArray albums = document.array();
    for (const QJsonValue& album : albums) {
        if (!album.isObject()) return;
    }
    for (const QJsonValue& value : albums) {
        const QJsonObject album = value.toObject();
        if (album.isEmpty() || !album.value(QStringLiteral("id")).isString()) continue;
        QJsonObject row;
        row.insert(QStringLiteral("id"), album.value(QStringLiteral("id")));
        const QJsonValue title = album.value(QStringLiteral("title"));
        row.insert(QStringLiteral("title"), title.isString() ? title.toString() : QStringLiteral("Photos"));
        const QJsonValue count = album.value(QStringLiteral("count"));
        const bool wholeCount = count.isDouble() && count.toDouble() == double(count.toInteger());
        row.insert(QStringLiteral("photo_count"), wholeCount ? count.toInteger() : 0);
        row.insert(QStringLiteral("status"), QStringLiteral("live"));
        if (album.value(QStringLiteral("created")).isString()) row.insert(QStringLiteral("created_at"), album.value(QStringLiteral("created")));
        const QJsonValue urls = album.value(QStringLiteral("urls"));
        if (urls.isArray()) {
            const QJsonArray list = urls.toArray();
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
        (void)Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums?on_conflict=id"), QJsonValue(row),
                                   QStringLiteral("resolution=ignore-duplicates"));
    }
    QFile::remove(path);
}

} // namespace lumivale::AlbumSharer
