#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

struct sqlite3_stmt;

namespace lumivale {

// The current row of a running statement; valid only inside the callback that receives it. Columns are
// read by index (see columnIndex to look one up by name once per statement). The plain readers throw a
// DatabaseError when the value is NULL or cannot be read as asked; the optional readers give none for NULL.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    int columnCount() const;
    QString columnName(int column) const;
    // The index of the column with this name, or -1.
    int columnIndex(QStringView name) const;
    // Like columnIndex, but a missing column throws.
    int requireColumn(QStringView name) const;

    bool isNull(int column) const;
    QString text(int column) const;
    // The text's UTF-8 bytes as SQLite holds them, valid until the row moves on; empty for NULL.
    QByteArrayView utf8(int column) const;
    // The bytes text() would convert, without converting them; NULL throws as text() does.
    QByteArrayView requiredUtf8(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool boolean(int column) const;
    QByteArray blob(int column) const;
    QDateTime date(int column) const;

    std::optional<QString> optionalText(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<QByteArray> optionalBlob(int column) const;
    std::optional<QDateTime> optionalDate(int column) const;

    // For copying many rows out quickly, with the fewest calls into SQLite: the value's storage class, then
    // the reader that fits it. The unchecked readers convert as integer(), real() and blob() do but skip
    // their checks, so call them only for a column in range whose type is not null.
    enum class Type : quint8 { null, integer, real, text, blob };
    Type type(int column) const;
    qint64 uncheckedInteger(int column) const;
    double uncheckedReal(int column) const;
    QByteArrayView uncheckedBlob(int column) const;

private:
    void requireValue(int column) const;
    sqlite3_stmt* statement_;
};

} // namespace lumivale
