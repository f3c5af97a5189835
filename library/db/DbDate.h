#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace lumivale::DbDate {

// The stored form of a point in time: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, milliseconds always written.
QString format(const QDateTime& time);

// Reads the stored form back as a UTC time. Also accepts the shorter forms other SQLite tools write
// ("yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", with "T" as separator, a trailing "Z", and
// one to nine fraction digits, of which milliseconds are kept). Anything else gives none.
std::optional<QDateTime> parse(QStringView text);
// The same from UTF-8 text.
std::optional<QDateTime> parse(QByteArrayView text);

// A time stored as seconds since 1970, as some tools store times; none when far out of range.
std::optional<QDateTime> fromSeconds(double seconds);

} // namespace lumivale::DbDate
