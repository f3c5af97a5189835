/*
 * Reads typed values from the current row of an SQLite statement. The plain readers pass through
 * requireValue, which checks range and NULL, and then let SQLite convert; the optional readers
 * test for NULL first and hand over to the plain ones. The unchecked readers go straight to
 * SQLite. Row doesn't step or finalize the statement, so whoever runs it keeps ownership.
 */
#include "db/Row.h"

#include "db/DatabaseError.h"
#include "db/DbDate.h"

#include <sqlite3.h>

namespace lumivale {

int Row::columnCount() const { return sqlite3_column_count(statement_); }

QString Row::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

// Matches the exact name, case included; when several columns share it, the first wins.
int Row::columnIndex(QStringView name) const {
    const QByteArray wanted = name.toUtf8();
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        if (qstrcmp(sqlite3_column_name(statement_, i), wanted.constData()) == 0) return i;
    return -1;
}

int Row::requireColumn(QStringView name) const {
    const int index = columnIndex(name);
    if (index < 0) throw DatabaseError(QStringLiteral("no such column in the result: %1").arg(name));
    return index;
}

bool Row::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// Range comes before the NULL test because SQLite leaves the result for an index outside the row
// undefined.
void Row::requireValue(int column) const {
    if (column < 0 || column >= columnCount())
        throw DatabaseError(QStringLiteral("column index %1 out of range").arg(column));
    if (isNull(column)) throw DatabaseError(QStringLiteral("unexpected NULL in column %1").arg(columnName(column)));
}

QString Row::text(int column) const {
    requireValue(column);
    // The text is fetched before its length: this call may convert the value to UTF-8, and the
    // byte count must describe the converted form.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
}

// Does no range check. A null pointer becomes an empty view, so NULL and an empty string look
// alike here; requiredUtf8 tells them apart.
QByteArrayView Row::utf8(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(statement_, column) : 0);
}

QByteArrayView Row::requiredUtf8(int column) const {
    requireValue(column);
    return utf8(column);
}

// The storage class isn't checked: SQLite converts, so the text '12abc' reads as 12 and text
// without a leading number as 0.
qint64 Row::integer(int column) const {
    requireValue(column);
    return sqlite3_column_int64(statement_, column);
}

double Row::real(int column) const {
    requireValue(column);
    return sqlite3_column_double(statement_, column);
}

bool Row::boolean(int column) const { return integer(column) != 0; }

// Copies the bytes, so the result outlives the row, unlike the view from uncheckedBlob.
QByteArray Row::blob(int column) const {
    requireValue(column);
    const void* bytes = sqlite3_column_blob(statement_, column);
    return QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(statement_, column));
}

QDateTime Row::date(int column) const {
    requireValue(column);
    // Taken before any value is read, since a conversion by SQLite can make the reported type
    // meaningless. Numbers count as seconds since 1970; anything else is parsed as text in the
    // DbDate forms.
    const int type = sqlite3_column_type(statement_, column);
    const std::optional<QDateTime> parsed = type == SQLITE_INTEGER || type == SQLITE_FLOAT
                                                ? DbDate::fromSeconds(sqlite3_column_double(statement_, column))
                                                : DbDate::parse(utf8(column));
    if (parsed) return *parsed;
    throw DatabaseError(QStringLiteral("column %1 does not hold a date").arg(columnName(column)));
}

Row::Type Row::type(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return Type::integer;
    case SQLITE_FLOAT: return Type::real;
    case SQLITE_TEXT: return Type::text;
    case SQLITE_BLOB: return Type::blob;
    default: return Type::null;
    }
}

qint64 Row::uncheckedInteger(int column) const { return sqlite3_column_int64(statement_, column); }

double Row::uncheckedReal(int column) const { return sqlite3_column_double(statement_, column); }

// SQLite gives a null pointer for a zero-length blob, which becomes an empty view. The view points
// into SQLite's memory, so copy it before the statement steps on.
QByteArrayView Row::uncheckedBlob(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    return QByteArrayView(static_cast<const char*>(bytes), bytes ? sqlite3_column_bytes(statement_, column) : 0);
}

std::optional<QString> Row::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::optional<qint64> Row::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::optional<double> Row::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::optional<QByteArray> Row::optionalBlob(int column) const {
    if (isNull(column)) return std::nullopt;
    return blob(column);
}

// Only NULL gives none; a value that can't be read as a date still throws.
std::optional<QDateTime> Row::optionalDate(int column) const {
    if (isNull(column)) return std::nullopt;
    return date(column);
}

} // namespace lumivale
