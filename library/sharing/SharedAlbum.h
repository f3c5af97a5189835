#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace lumivale {

// One published album as the account lists it.
struct SharedAlbum {
    QString id;
    QString title;
    QDateTime created;
    qint64 count = 0;
    QString folder;
    std::optional<QString> coverURL;

    bool operator==(const SharedAlbum&) const = default;

    // The album's web page: the site's address, "a", the id.
    QString pageURL() const;

    // "id", "title", "folder", "created_at", "photo_count", then "cover_url" when there is one.
    QJsonObject toJSON() const;
    // A listing: an array of rows with "id", "title", "folder" (strings), "created_at" and "photo_count";
    // "cover_url" optional or null. A date that is no internet date-time reads as now. Throws
    // std::invalid_argument for anything else; there is no partial list.
    static std::vector<SharedAlbum> listFromJSON(const QByteArray& json);
    // Internet date-time with or without fractional seconds; none otherwise.
    static std::optional<QDateTime> parseDate(const QString& text);
};

} // namespace lumivale
