#pragma once

#include "db/Row.h"
#include "db/SqlValue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumivale {

// One open SQLite connection. Work reaches it only through DatabaseQueue::read and ::write, which hand it
// to the caller's function while they hold the queue; it is never shared between threads otherwise.
//
// Every statement is one literal SQL text with "?" placeholders; values are bound by position, never
// spliced into the text. Prepared statements are kept per text for reuse. Every failure throws
// DatabaseError with SQLite's message.
class Database {
public:
    using Arguments = std::span<const SqlValue>;

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void execute(const QString& sql, std::initializer_list<SqlValue> arguments = {});
    void execute(const QString& sql, Arguments arguments);

    // Every value of the first column, as text; NULLs are left out.
    QStringList fetchTexts(const QString& sql, std::initializer_list<SqlValue> arguments = {});
    // The first row's first value; none when there is no row or the value is NULL.
    std::optional<QString> fetchOneText(const QString& sql, std::initializer_list<SqlValue> arguments = {});
    std::optional<qint64> fetchOneInteger(const QString& sql, std::initializer_list<SqlValue> arguments = {});
    std::optional<bool> fetchOneBool(const QString& sql, std::initializer_list<SqlValue> arguments = {});
    // Calls `row` for each result row, in order.
    void forEachRow(const QString& sql, std::initializer_list<SqlValue> arguments,
                    const std::function<void(const Row&)>& row);
    void forEachRow(const QString& sql, Arguments arguments, const std::function<void(const Row&)>& row);

    // Up to `count` more read-only connections to this database's file, each inside a read that sees exactly
    // what this connection's read sees: for reading parts of one large table on several threads at once,
    // each connection on one thread at a time. Call it inside a read before its first statement (it starts
    // this connection's read). Gives none when the state cannot be shared: a database without a file or
    // opened as another program's, a read already started, a connection that cannot be opened, or a commit
    // of another connection that came in between; the caller then reads on this connection alone.
    std::vector<std::unique_ptr<Database>> openSnapshotReaders(int count);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    bool tableExists(const QString& name);

    sqlite3* handle() const { return db_; }

private:
    friend class DatabaseQueue;
    explicit Database(sqlite3* db) : db_(db) {}

    sqlite3_stmt* prepare(const QString& sql);
    void run(const QString& sql, Arguments arguments, const std::function<void(const Row&)>* row);
    [[noreturn]] void fail(int code) const;

    sqlite3* db_;
    QHash<QString, sqlite3_stmt*> statements_;
    bool readOnly_ = false;
    bool shareable_ = false; // a file of ours that other connections of this process may open too
};

} // namespace lumivale
