#include "db/DatabaseQueue.h"

#include <QFile>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace lumivale {

namespace {

// Set while the current thread is inside a read or write of this queue.
thread_local const DatabaseQueue* activeQueue = nullptr;

constexpr int busyTimeoutMs = 5000;

[[noreturn]] void failWith(sqlite3* db, int code) {
    throw DatabaseError(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code)),
                        code);
}

bool syncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// An open connection with extended result codes; throws DatabaseError when it cannot be opened.
sqlite3* openConnection(const QByteArray& name, int flags) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw DatabaseError(message, rc);
    }
    sqlite3_extended_result_codes(handle, 1);
    return handle;
}

} // namespace

DatabaseQueue::Access::Access(DatabaseQueue& queue) : queue_(queue) {
    if (activeQueue == &queue)
        throw DatabaseError(QStringLiteral("the database was used from inside one of its own reads or writes"),
                            SQLITE_MISUSE);
    lock_ = std::unique_lock(queue.mutex_);
    activeQueue = &queue;
}

DatabaseQueue::Access::~Access() { activeQueue = nullptr; }

DatabaseQueue::DatabaseQueue(const QString& path) : path_(path) {
    sqlite3* handle = openConnection(QFile::encodeName(path),
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE);
    db_.reset(new Database(handle));
    db_->shareable_ = true;
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    // Reading the schema is what reveals a file that is not a database; it writes nothing.
    exec("SELECT count(*) FROM sqlite_master");
    exec("PRAGMA foreign_keys = ON");
}

DatabaseQueue::DatabaseQueue(const QString& path, Foreign mode) : path_(path), immutable_(mode == Foreign::immutable) {
    // A URI, so that the mode travels with the name; the path is percent-encoded, so no character of it
    // (?, #, %) can add parameters.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") +
                           (immutable_ ? "?mode=ro&immutable=1" : "?mode=rw");
    const int flags = (immutable_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    sqlite3* handle = openConnection(uri, flags);
    db_.reset(new Database(handle));
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

std::unique_ptr<DatabaseQueue> DatabaseQueue::openForeign(const QString& path, Foreign mode) {
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(path, mode));
}

DatabaseQueue::~DatabaseQueue() = default;

void DatabaseQueue::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_->db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        throw DatabaseError(text, rc);
    }
}

void DatabaseQueue::begin(const char* sql) {
    if (!immutable_) exec(sql);
}

void DatabaseQueue::commit() {
    if (!immutable_) exec("COMMIT");
}

void DatabaseQueue::rollback() {
    // A failed statement may already have ended the transaction.
    if (!sqlite3_get_autocommit(db_->db_)) sqlite3_exec(db_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void DatabaseQueue::useWriteAheadLog() {
    Access access(*this);
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = FULL");
}

void DatabaseQueue::checkIntegrity() {
    Access access(*this);
    QString problem;
    int rc = SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db_->db_, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (rc != SQLITE_OK) failWith(db_->db_, rc);
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text && qstrcmp(text, "ok") != 0) problem = QString::fromUtf8(text);
        rc = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) failWith(db_->db_, rc);
    if (!problem.isEmpty())
        throw DatabaseError(QStringLiteral("database disk image is malformed (%1)").arg(problem), SQLITE_CORRUPT);
}

void DatabaseQueue::backup(const QString& destination, int pagesPerStep) {
    const QString partial = destination + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The copy's own commit must not wait for the disk while it holds the queue: it is flushed to disk
    // once complete, outside the queue, before it takes its name.
    if (rc == SQLITE_OK) rc = sqlite3_exec(target, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* copy = nullptr;
    if (rc == SQLITE_OK) {
        Access access(*this);
        copy = sqlite3_backup_init(target, "main", db_->db_, "main");
        if (!copy) rc = sqlite3_errcode(target);
    }
    // The backup object touches the source connection, so every call on it holds the queue.
    int busySteps = 0;
    while (copy) {
        {
            Access access(*this);
            rc = sqlite3_backup_step(copy, pagesPerStep > 0 ? pagesPerStep : -1);
            const bool retry = (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busySteps < busyTimeoutMs / 10;
            if (rc != SQLITE_OK && !retry) {
                const int finish = sqlite3_backup_finish(copy);
                copy = nullptr;
                if (rc == SQLITE_DONE) rc = finish;
                break;
            }
            if (rc == SQLITE_OK) busySteps = 0;
        }
        // Released between steps: a short pause lets waiting callers take the queue first.
        std::this_thread::sleep_for(rc == SQLITE_OK ? std::chrono::microseconds(50) : std::chrono::milliseconds(10));
    }
    // The copy of a write-ahead-logged database would need a log file beside it; make it stand alone.
    if (rc == SQLITE_OK) rc = sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    QString message;
    if (rc != SQLITE_OK) message = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (message.isEmpty() || message == QLatin1String("not an error")) message = QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(target);
    if (rc != SQLITE_OK) {
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        throw DatabaseError(message, rc);
    }
    if (!syncToDisk(partial)) {
        QFile::remove(partial);
        throw DatabaseError(QStringLiteral("the backup could not be written to disk: %1").arg(destination), SQLITE_IOERR);
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(partial);
        throw DatabaseError(QStringLiteral("the backup could not be moved into place: %1").arg(destination),
                            SQLITE_CANTOPEN);
    }
}

} // namespace lumivale
