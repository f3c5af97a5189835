#pragma once

#include "db/Database.h"
#include "db/DatabaseError.h"

#include <QString>
#include <memory>
#include <mutex>
#include <type_traits>

namespace lumivale {

// The one serial path to a database file: a single connection behind a single mutex. Any thread may call
// read or write; the call blocks until earlier work is done, runs the given function with the connection,
// and returns its result or rethrows its exception. Calls must not nest (a read or write started from
// inside another on the same queue throws instead of deadlocking).
//
// Every connection runs with foreign keys on and a busy timeout, so a second process holding the file
// briefly makes us wait rather than fail.
class DatabaseQueue {
public:
    // Opens (creating when missing) the database at path. Throws DatabaseError when the file cannot be
    // opened or is not a database; nothing is written to the file by opening it.
    explicit DatabaseQueue(const QString& path);
    ~DatabaseQueue();

    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    // How a database made by another program is opened: only to read, and with its schema untrusted
    // (defensive mode, no functions with side effects reachable from its views or triggers).
    enum class Foreign {
        // In place and immutable: SQLite writes nothing, creates nothing beside the file and takes no lock,
        // so the file may be open in its own program meanwhile. A log beside it is not seen.
        immutable,
        // A private copy of ours: the file may be changed to roll its log in, never created.
        privateCopy,
    };
    // Opens the database at path that way. Nothing is read yet: a file that is not a database shows at the
    // first statement (DatabaseError). Throws DatabaseError when the file cannot be opened.
    static std::unique_ptr<DatabaseQueue> openForeign(const QString& path, Foreign mode);

    const QString& path() const { return path_; }

    // Runs work(Database&) inside one transaction (BEGIN IMMEDIATE): committed when it returns, rolled
    // back when it throws (the exception is rethrown).
    template <typename Work>
    auto write(Work&& work) -> std::invoke_result_t<Work, Database&>;

    // Runs work(Database&) inside one read transaction, so it sees one consistent state. Statements that
    // would change the database throw.
    template <typename Work>
    auto read(Work&& work) -> std::invoke_result_t<Work, Database&>;

    // Switches the file to write-ahead logging with synchronous=FULL: readers of other processes do not
    // block the writer, and every commit is on disk before it returns, so a committed transaction survives
    // a power cut as well as a killed process.
    void useWriteAheadLog();

    // PRAGMA quick_check; throws DatabaseError naming the first problem when the file is damaged.
    void checkIntegrity();

    // Copies every page of the database into the file at destination (replaced whole: the copy is made
    // beside it and renamed over it only when complete; a failed copy leaves nothing behind). With
    // pagesPerStep above 0 the copy runs in steps of that many pages and the queue is released between
    // steps, so other work waits at most one step; writes made through this queue meanwhile are carried
    // into the copy, which holds the state at its end. Otherwise it is one step.
    void backup(const QString& destination, int pagesPerStep = -1);

private:
    class Access;
    DatabaseQueue(const QString& path, Foreign mode);
    void begin(const char* sql);
    void commit();
    void rollback();
    void exec(const char* sql);

    QString path_;
    std::unique_ptr<Database> db_;
    std::mutex mutex_; // guards db_: the connection is used by one caller at a time
    bool immutable_ = false; // reads need no transaction: nothing can change the file underneath
};

// Holds the queue's lock for one read or write and marks the calling thread as inside it.
class DatabaseQueue::Access {
public:
    explicit Access(DatabaseQueue& queue);
    ~Access();

private:
    DatabaseQueue& queue_;
    std::unique_lock<std::mutex> lock_;
};

template <typename Work>
auto DatabaseQueue::write(Work&& work) -> std::invoke_result_t<Work, Database&> {
    Access access(*this);
    begin("BEGIN IMMEDIATE");
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work, Database&>>) {
            work(*db_);
            commit();
        } else {
            auto result = work(*db_);
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

template <typename Work>
auto DatabaseQueue::read(Work&& work) -> std::invoke_result_t<Work, Database&> {
    Access access(*this);
    begin("BEGIN DEFERRED");
    db_->readOnly_ = true;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work, Database&>>) {
            work(*db_);
            db_->readOnly_ = false;
            commit();
        } else {
            auto result = work(*db_);
            db_->readOnly_ = false;
            commit();
            return result;
        }
    } catch (...) {
        db_->readOnly_ = false;
        rollback();
        throw;
    }
}

} // namespace lumivale
