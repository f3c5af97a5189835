#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// A failure of the database: SQLite's own message and its (extended) result code. Thrown by every
// operation of the access layer; the catalog passes it on to its callers unchanged.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const QString& message, int code = 1)
        : std::runtime_error(message.toStdString()), code_(code) {}

    int code() const { return code_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int code_;
};

} // namespace lumivale
