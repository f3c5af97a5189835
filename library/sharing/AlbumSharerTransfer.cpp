/*
 * Obtains upload tokens from the site, puts files into the blob store with them, and supplies
 * small helpers for a new album's id, an image's pixel size and a file name fit for a path. A
 * token granted by requestUploadTokens is what uploadFile sends as its bearer token, and
 * uploadFile returns the public address the store answered. Both hand the caller's stop flag down
 * to the blocking calls they make. No state is kept between calls.
 */
#include "sharing/AlbumSharer.h"

#include "imageio/JpegCodec.h"
#include "sharing/Account.h"
#include "sharing/HttpClient.h"
#include "sharing/ServerValues.h"
#include "sharing/ShareConfig.h"
#include "sharing/ShareError.h"
#include "sharing/SharingClock.h"
#include "sharing/TransferError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

namespace lumivale::AlbumSharer {

QHash<QString, QString> requestUploadTokens(const QString& albumID, const std::vector<std::pair<QString, QString>>& files,
                                            const std::atomic<bool>* stop) {
    QJsonArray list;
    for (const auto& [path, type] : files) {
        QJsonObject file;
        file.insert(QStringLiteral("path"), path);
        file.insert(QStringLiteral("contentType"), type);
        list.append(file);
    }
    QJsonObject body;
    body.insert(QStringLiteral("albumId"), albumID);
    body.insert(QStringLiteral("files"), list);
    // A missing "tokens" key gives an undefined value, so it fails the isObject test below just
    // like a value of the wrong type.
    const QJsonValue tokens = Account::siteRequest(QStringLiteral("upload-tokens"), body, stop).value(QStringLiteral("tokens"));
    const QString refused = QStringLiteral("The server didn't grant upload permission.");
    if (!tokens.isObject()) throw ShareError::uploadFailed(refused);
    QHash<QString, QString> granted;
    const QJsonObject map = tokens.toObject();
    // One malformed token rejects the whole answer, so the caller never gets a partly filled map.
    // The keys are the server's: a path is present only if the answer named it.
    for (auto it = map.begin(); it != map.end(); ++it) {
        // A token goes into the upload's header: one that could break it is no grant.
        if (!it.value().isString() || !Account::isWellFormedToken(it.value().toString())) throw ShareError::uploadFailed(refused);
        granted.insert(it.key(), it.value().toString());
    }
    return granted;
}

// Makes up to three attempts. A transport failure or an unexpected answer is retried, while a
// refused permission or a foreign address ends the upload at once, because only TransportError is
// caught in the loop.
QString uploadFile(const QString& file, const QString& blobPath, const QString& contentType, const QString& token,
                   int maxAgeSeconds, const std::atomic<bool>* stop) {
    QStringList segments;
    // Each segment is encoded by itself so that the slashes between them stay separators, and
    // empty ones are dropped: "a b//c.jpg" becomes "a%20b/c.jpg".
    for (const QString& segment : blobPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
    HttpRequest request;
    request.method = "PUT";
    request.url = ShareConfig::blobURL() + QLatin1Char('/') + segments.join(QLatin1Char('/'));
    request.headers = {{"authorization", "Bearer " + token.toUtf8()},
                       {"x-api-version", "7"},
                       {"x-content-type", contentType.toUtf8()},
                       {"x-add-random-suffix", "0"},
                       {"x-allow-overwrite", "1"},
                       {"x-cache-control-max-age", QByteArray::number(maxAgeSeconds)}};
    request.bodyFile = file;
    // 600 seconds without data unless the configuration sets its own limit. HttpClient::send uses
    // the same number as its connect limit.
    request.idleSeconds = ShareConfig::idleTimeout(600);
    // Tested before the first attempt: with no blob address the url above would be a bare path.
    if (!ShareConfig::isSetUp()) throw AccountError::server(ShareConfig::notSetUpMessage);
    for (int tries = 0;; ++tries) {
        QString detail;
        try {
            const HttpResponse answer = HttpClient::send(request, stop);
            if (answer.status == 401 || answer.status == 403)
                throw ShareError::uploadFailed(QStringLiteral("The upload permission was refused."));
            // A body that isn't JSON gives an empty object here and thus no url, so even a status
            // of 200 then counts as a failed attempt.
            const QJsonValue url = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("url"));
            if (answer.status == 200 && url.isString()) {
                // The address becomes the album's cover and goes into its manifest; asking again would
                // only bring the same answer.
                if (!ServerValues::isStoreAddress(url.toString())) throw ShareError::uploadFailed(ServerValues::foreignAddressMessage);
                return url.toString();
            }
            detail = QStringLiteral("The server answered %1.").arg(answer.status);
        } catch (const TransportError& e) {
            detail = QString::fromUtf8(e.what());
        }
        // tries starts at 0, so the third failure throws with the latest detail. The waits before
        // the second and third attempts are 2 and 4 seconds.
        if (tries == 2) throw ShareError::uploadFailed(detail);
        SharingClock::sleep((tries + 1) * 2.0, stop);
    }
}

// The 16 random bytes are filled as four 32-bit numbers, so the two sizes must change together.
// Base64 makes 24 characters of them, two of which are padding; without those the id has the 22
// that ServerValues::isAlbumID demands.
QString newAlbumID() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QSize> imagePixelSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most the first 16 MiB are read, which bounds the memory used for a huge file.
    const std::optional<JpegCodec::Info> info = JpegCodec::readInfo(file.read(HttpClient::maxAnswerBytes));
    if (!info) return std::nullopt;
    return QSize(info->width, info->height);
}

// Writes one character for each code point, so different names can become the same: "é.jpg" and
// "ü.jpg" both give "-.jpg". An empty name stays empty.
QString safeFileName(const QString& name) {
    QString slug;
    char32_t previous = 0;
    for (const char32_t c : name.toUcs4()) {
        bool kept = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'.' ||
                    c == U'_' || c == U'-';
        // A path segment of ".." is refused by stores, and a name starting with a dot is hidden.
        if (c == U'.' && (slug.isEmpty() || previous == U'.')) kept = false;
        slug.append(kept ? QChar(char16_t(c)) : QLatin1Char('-'));
        // Remembers the character as given, not its replacement, so a run of dots keeps only its
        // first: "a...b" becomes "a.--b".
        previous = c;
    }
    // An extension added after a final dot would make ".." again.
    if (slug.endsWith(QLatin1Char('.'))) slug.back() = QLatin1Char('-');
    return slug;
}

} // namespace lumivale::AlbumSharer
