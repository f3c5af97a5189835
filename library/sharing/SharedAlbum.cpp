/*
 * Converts album records to and from JSON and builds the address of an album's page. toJSON writes
 * the field names that listFromJSON reads, and parseDate turns the date text into UTC. A list is
 * read whole or not at all: one entry with a missing or wrongly typed field makes it throw, but a
 * date string that can't be parsed is replaced by the current time.
 */
#include "sharing/SharedAlbum.h"

#include "sharing/ShareConfig.h"
#include "sharing/SharingClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

namespace lumivale {

// Encoding keeps the id within one path segment: a "/" in it becomes "%2F".
QString SharedAlbum::pageURL() const {
    return ShareConfig::siteURL() + QStringLiteral("/a/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QJsonObject SharedAlbum::toJSON() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("folder"), folder);
    o.insert(QStringLiteral("created_at"), created.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("photo_count"), count);
    // Without a cover the key is left out. listFromJSON treats a missing key and a null alike.
    if (coverURL) o.insert(QStringLiteral("cover_url"), *coverURL);
    return o;
}

std::optional<QDateTime> SharedAlbum::parseDate(const QString& text) {
    // Date, "T", time with seconds and an optional fraction, then "Z" or an offset.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    // For example, "2024-05-01T10:00:00.123456+02:00" is cut to ".123" and comes out as
    // 08:00:00.123 UTC.
    QString normalised = text;
    // Qt reads at most milliseconds: cut longer fractions.
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{3})\\d+"));
    normalised.replace(fraction, QStringLiteral(".\\1"));
    const QDateTime parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    // The pattern tests only the shape: a month of 13 matches it and is refused here.
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toUTC();
}

std::vector<SharedAlbum> SharedAlbum::listFromJSON(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray()) throw std::invalid_argument("The album list couldn't be read.");
    std::vector<SharedAlbum> albums;
    for (const QJsonValue& value : document.array()) {
        // A value that isn't an object gives an empty one, so the fields can be read before
        // isObject is tested below.
        const QJsonObject o = value.toObject();
        const QJsonValue id = o.value(QStringLiteral("id")), title = o.value(QStringLiteral("title")),
                         folder = o.value(QStringLiteral("folder")), created = o.value(QStringLiteral("created_at")),
                         count = o.value(QStringLiteral("photo_count")), cover = o.value(QStringLiteral("cover_url"));
        // JSON numbers may arrive as doubles: 12.0 counts as whole, while for 12.5 toInteger gives
        // 0 and the comparison fails.
        const bool wholeCount = count.isDouble() && count.toDouble() == double(count.toInteger());
        if (!value.isObject() || !id.isString() || !title.isString() || !folder.isString() || !created.isString() || !wholeCount ||
            !(cover.isUndefined() || cover.isNull() || cover.isString()))
            throw std::invalid_argument("The album list couldn't be read.");
        SharedAlbum album;
        album.id = id.toString();
        album.title = title.toString();
        album.folder = folder.toString();
        album.created = parseDate(created.toString()).value_or(SharingClock::now());
        album.count = count.toInteger();
        if (cover.isString()) album.coverURL = cover.toString();
        albums.push_back(std::move(album));
    }
    return albums;
}

} // namespace lumivale
