/*
 * Runs SQL on one SQLite connection. Queries and executes go through run, which gets a compiled
 * statement from prepare, binds the arguments by position, steps to the end and hands the rows to
 * a callback; the fetch methods supply callbacks that collect values. Statements stay cached by
 * their text until the destructor, and readOnly_ makes prepare refuse those that write.
 * openSnapshotReaders adds connections that see the same state as this one, which depends on the
 * order of its steps.
 */
#include "db/Database.h"

#include "db/DatabaseError.h"

#include <sqlite3.h>
#include <vector>

namespace lumivale {

namespace {

// Resets a cached statement whatever way its use ends, so it never holds a read lock or stale bindings.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        // A reset keeps the bound values, so they are cleared separately.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

} // namespace

Database::~Database() {
    // Finalized before closing: sqlite3_close_v2 would otherwise keep the connection alive until
    // its last statement is gone.
    for (sqlite3_stmt* statement : std::as_const(statements_)) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

void Database::fail(int code) const {
    // The message belongs to the connection and a later call may replace it, so it is copied here,
    // before unwinding resets the statement.
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), code);
}

sqlite3_stmt* Database::prepare(const QString& sql) {
    sqlite3_stmt* statement = statements_.value(sql, nullptr);
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, &tail);
        if (rc != SQLITE_OK) fail(rc);
        if (!statement) throw DatabaseError(QStringLiteral("empty statement"));
        // SQLite compiles only the first statement and points tail past it: "DELETE FROM a; DELETE
        // FROM b" would silently leave b alone. Checked before the insert below, so refused text
        // is never cached.
        if (tail && QByteArray(tail).trimmed().size() > 0) {
            sqlite3_finalize(statement);
            throw DatabaseError(QStringLiteral("only one statement may be run at a time"));
        }
        statements_.insert(sql, statement);
    } else if (sqlite3_stmt_busy(statement)) {
        // The same text run again from inside its own row callback would reset the outer run.
        throw DatabaseError(QStringLiteral("a statement was run again while its rows were being read"));
    }
    // Applies to cached statements too, since one prepared during a write may be asked for again
    // in a read.
    if (readOnly_ && !sqlite3_stmt_readonly(statement))
        throw DatabaseError(QStringLiteral("attempt to write inside a read"), SQLITE_READONLY);
    return statement;
}

void Database::run(const QString& sql, Arguments arguments, const std::function<void(const Row&)>* row) {
    sqlite3_stmt* statement = prepare(sql);
    // Made only after prepare succeeds: when prepare throws because the statement is busy, the
    // outer run's rows must not be reset.
    StatementReset reset{statement};
    // SQLite reads an unbound parameter as NULL, so too few arguments would otherwise run without
    // an error.
    if (int(arguments.size()) != sqlite3_bind_parameter_count(statement))
        throw DatabaseError(QStringLiteral("wrong number of arguments: %1 given, %2 expected")
                                .arg(arguments.size())
                                .arg(sqlite3_bind_parameter_count(statement)),
                            SQLITE_RANGE);
    for (int i = 0; i < int(arguments.size()); ++i) {
        const int index = i + 1;
        int rc = SQLITE_OK;
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    rc = sqlite3_bind_null(statement, index);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    rc = sqlite3_bind_int64(statement, index, value);
                } else if constexpr (std::is_same_v<T, double>) {
                    rc = sqlite3_bind_double(statement, index, value);
                } else if constexpr (std::is_same_v<T, QString>) {
                    // These bytes are gone before the statement is stepped, so SQLITE_TRANSIENT
                    // makes SQLite take its own copy.
                    const QByteArray utf8 = value.toUtf8();
                    rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    rc = sqlite3_bind_blob64(statement, index, value.constData(), sqlite3_uint64(value.size()),
                                             SQLITE_TRANSIENT);
                }
            },
            arguments[i].storage());
        if (rc != SQLITE_OK) fail(rc);
    }
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) fail(rc);
        if (row) (*row)(Row(statement));
    }
}

void Database::execute(const QString& sql, std::initializer_list<SqlValue> arguments) {
    run(sql, Arguments(arguments.begin(), arguments.size()), nullptr);
}

void Database::execute(const QString& sql, Arguments arguments) { run(sql, arguments, nullptr); }

QStringList Database::fetchTexts(const QString& sql, std::initializer_list<SqlValue> arguments) {
    QStringList texts;
    const std::function<void(const Row&)> collect = [&](const Row& row) {
        if (!row.isNull(0)) texts.append(row.text(0));
    };
    run(sql, Arguments(arguments.begin(), arguments.size()), &collect);
    return texts;
}

std::optional<QString> Database::fetchOneText(const QString& sql, std::initializer_list<SqlValue> arguments) {
    std::optional<QString> result;
    bool first = true;
    // A flag, not a test of result, marks the first row: for the rows NULL, "a" the answer is
    // none, and testing result would wrongly give "a".
    const std::function<void(const Row&)> take = [&](const Row& row) {
        if (first) result = row.optionalText(0);
        first = false;
    };
    run(sql, Arguments(arguments.begin(), arguments.size()), &take);
    return result;
}

std::optional<qint64> Database::fetchOneInteger(const QString& sql, std::initializer_list<SqlValue> arguments) {
    std::optional<qint64> result;
    bool first = true;
    const std::function<void(const Row&)> take = [&](const Row& row) {
        if (first) result = row.optionalInteger(0);
        first = false;
    };
    run(sql, Arguments(arguments.begin(), arguments.size()), &take);
    return result;
}

std::optional<bool> Database::fetchOneBool(const QString& sql, std::initializer_list<SqlValue> arguments) {
    const auto value = fetchOneInteger(sql, arguments);
    if (!value) return std::nullopt;
    return *value != 0;
}

void Database::forEachRow(const QString& sql, std::initializer_list<SqlValue> arguments,
                          const std::function<void(const Row&)>& row) {
    run(sql, Arguments(arguments.begin(), arguments.size()), &row);
}

void Database::forEachRow(const QString& sql, Arguments arguments, const std::function<void(const Row&)>& row) {
    run(sql, arguments, &row);
}

std::vector<std::unique_ptr<Database>> Database::openSnapshotReaders(int count) {
    std::vector<std::unique_ptr<Database>> readers;
    const char* file = sqlite3_db_filename(db_, "main");
    // Needs a read transaction that is open (autocommit off) but has not yet touched the file
    // (SQLITE_TXN_NONE). Had it already read, its state would be older than the readers' first
    // look below, and their comparison would prove nothing. SQLite gives an empty or null name for
    // a database without a file.
    if (count <= 0 || !shareable_ || !readOnly_ || !file || !*file || sqlite3_get_autocommit(db_) ||
        sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE)
        return readers;
    // PRAGMA data_version changes between two reads of one connection exactly when another connection
    // committed in between.
    const QString dataVersion = QStringLiteral("PRAGMA data_version");
    try {
        // Each reader's data version before this connection's read starts. If a reader saw 4 here
        // and sees 5 once its own read has begun, a commit fell in between and the states may
        // differ.
        std::vector<std::optional<qint64>> seen;
        for (int i = 0; i < count; ++i) {
            sqlite3* handle = nullptr;
            if (sqlite3_open_v2(file, &handle,
                                SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                nullptr) != SQLITE_OK) {
                // SQLite usually hands back a handle even when opening fails, and it must still be
                // closed.
                sqlite3_close_v2(handle);
                return {};
            }
            readers.emplace_back(new Database(handle));
            readers.back()->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            seen.push_back(readers.back()->fetchOneInteger(dataVersion));
        }
        // This read starts after each reader last looked and before their reads start: when none of them saw
        // a commit in between, they all see this read's state.
        fetchOneInteger(dataVersion);
        if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_READ) return {};
        for (size_t i = 0; i < readers.size(); ++i) {
            Database& reader = *readers[i];
            // BEGIN alone takes no snapshot; the data_version query after it starts the read.
            // Returning none here destroys the readers opened so far, so the caller gets all of
            // them or none.
            reader.execute(QStringLiteral("BEGIN"));
            if (reader.fetchOneInteger(dataVersion) != seen[i]) return {};
            reader.readOnly_ = true;
        }
    } catch (const DatabaseError&) {
        return {};
    }
    return readers;
}

qint64 Database::changes() const { return sqlite3_changes64(db_); }

bool Database::tableExists(const QString& name) {
    // Views do not count, and the name is compared with case.
    return fetchOneInteger(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
        .has_value();
}

} // namespace lumivale
