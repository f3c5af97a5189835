/*
 * Exercises the SQLite queue and the migrator on real files in temporary folders. Work is passed
 * to read or write as a function that receives the Database; a write commits when that function
 * returns and rolls back when it throws. The tests then look at the data through a new call, a
 * second queue or the bytes on disk, so they see what was really stored. Migrations run through
 * the same queue and leave their names in the database. Foreign files and snapshot readers have
 * stricter rules and are covered last.
 */
#include "db/DatabaseQueue.h"
#include "db/Migrator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lumivale;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a comparison means
// something only against content that is not empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is declared before the path because the path's initialiser uses it. Tests declare the
// Scratch ahead of their queue, so the queue is destroyed first and the database is closed when
// the folder is removed.
struct Scratch {
    QTemporaryDir dir;
    QString path = dir.filePath("test.sqlite");
};

} // namespace

TEST(DatabaseQueue, BindsAndReadsBackEveryValueType) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1689350709007, Qt::UTC);
    // The length is given because the first byte is NUL; without it the array would end there and
    // be empty.
    const QByteArray bytes("\x00\x01\xff", 3);
    queue.write([&](Database& db) {
        db.execute("CREATE TABLE t (s TEXT, i INTEGER, d DOUBLE, b BOOLEAN, x BLOB, w DATETIME, n TEXT)");
        // The text would end the literal and drop the table if it were pasted into the statement.
        // The integer needs more than 32 bits, and 0.25 is exact in binary, so it can be compared
        // for equality.
        db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {QString("é'; DROP TABLE t; --"), qint64(1) << 40, 0.25, true, bytes, when, std::nullopt});
    });
    queue.read([&](Database& db) {
        int rows = 0;
        db.forEachRow("SELECT * FROM t", {}, [&](const Row& row) {
            // The checks below run only if a row arrives, so the rows are counted and the count is
            // checked after the loop.
            ++rows;
            EXPECT_EQ(row.text(row.requireColumn(u"s")), "é'; DROP TABLE t; --");
            EXPECT_EQ(row.integer(row.requireColumn(u"i")), qint64(1) << 40);
            EXPECT_EQ(row.real(row.requireColumn(u"d")), 0.25);
            EXPECT_TRUE(row.boolean(row.requireColumn(u"b")));
            EXPECT_EQ(row.blob(row.requireColumn(u"x")), bytes);
            EXPECT_EQ(row.date(row.requireColumn(u"w")), when);
            EXPECT_FALSE(row.optionalText(row.requireColumn(u"n")));
            // A column read as required text throws on NULL, where optionalText gives no value.
            EXPECT_THROW(row.text(row.requireColumn(u"n")), DatabaseError);
            EXPECT_EQ(row.columnIndex(u"missing"), -1);
        });
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(db.fetchOneText("SELECT w FROM t"), "2023-07-14 16:05:09.007");
        // No row matches, which gives an empty optional and not an error.
        EXPECT_FALSE(db.fetchOneText("SELECT s FROM t WHERE i = ?", {0}));
        EXPECT_EQ(db.fetchOneBool("SELECT b FROM t"), true);
    });
}

TEST(DatabaseQueue, FailedWriteRollsBackEverythingItDid) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    queue.write([](Database& db) { db.execute("CREATE TABLE t (k TEXT PRIMARY KEY)"); });
    // The first two inserts succeed before the repeated key fails, so a count of 0 later proves
    // that they were undone too.
    EXPECT_THROW(queue.write([](Database& db) {
        db.execute("INSERT INTO t VALUES (?)", {"a"});
        db.execute("INSERT INTO t VALUES (?)", {"b"});
        db.execute("INSERT INTO t VALUES (?)", {"a"}); // constraint error
    }),
                 DatabaseError);
    // An exception that has nothing to do with the database also rolls back, and reaches the
    // caller with its own type.
    EXPECT_THROW(queue.write([](Database& db) {
        db.execute("INSERT INTO t VALUES (?)", {"c"});
        throw std::runtime_error("caller gave up");
    }),
                 std::runtime_error);
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchOneInteger("SELECT COUNT(*) FROM t"); }), 0);
    // The queue is usable after the failures.
    queue.write([](Database& db) { db.execute("INSERT INTO t VALUES (?)", {"d"}); });
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchTexts("SELECT k FROM t"); }), QStringList{"d"});
}

TEST(DatabaseQueue, ErrorsCarrySqliteMessage) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    try {
        queue.read([](Database& db) { db.execute("SELECT * FROM nowhere"); });
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "no such table: nowhere");
    }
    // Wrong argument count and a second statement in one text are refused, not half run.
    queue.write([](Database& db) { db.execute("CREATE TABLE t (k TEXT)"); });
    EXPECT_THROW(queue.write([](Database& db) { db.execute("INSERT INTO t VALUES (?)", {}); }), DatabaseError);
    EXPECT_THROW(queue.write([](Database& db) { db.execute("INSERT INTO t VALUES (1); DROP TABLE t"); }),
                 DatabaseError);
    EXPECT_TRUE(queue.read([](Database& db) { return db.tableExists("t"); }));
}

TEST(DatabaseQueue, ReadRefusesToWriteAndNestingThrows) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    queue.write([](Database& db) { db.execute("CREATE TABLE t (k TEXT)"); });
    EXPECT_THROW(queue.read([](Database& db) { db.execute("INSERT INTO t VALUES ('x')"); }), DatabaseError);
    // Nesting fails with an error even for a read inside a write. Code already inside a block has
    // to use the Database it was given.
    EXPECT_THROW(queue.write([&](Database&) { queue.read([](Database&) {}); }), DatabaseError);
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchOneInteger("SELECT COUNT(*) FROM t"); }), 0);
}

TEST(DatabaseQueue, ForeignKeysAreEnforced) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    // SQLite normally leaves foreign keys unenforced until a connection asks for them, so this
    // fails if the queue stops turning them on.
    queue.write([](Database& db) {
        db.execute("CREATE TABLE p (id TEXT PRIMARY KEY)");
        db.execute("CREATE TABLE c (pid TEXT NOT NULL REFERENCES p(id) ON DELETE CASCADE)");
        db.execute("INSERT INTO p VALUES ('a')");
        db.execute("INSERT INTO c VALUES ('a')");
    });
    EXPECT_THROW(queue.write([](Database& db) { db.execute("INSERT INTO c VALUES ('zz')"); }), DatabaseError);
    // Deleting the parent must take the child row with it through ON DELETE CASCADE, leaving a
    // count of 0.
    queue.write([](Database& db) { db.execute("DELETE FROM p"); });
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchOneInteger("SELECT COUNT(*) FROM c"); }), 0);
}

TEST(DatabaseQueue, WriteAheadLogSyncsEveryCommit) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    queue.useWriteAheadLog();
    const auto pragma = [&](const char* name) {
        return queue.write(
            [&](Database& db) { return db.fetchOneText(QStringLiteral("PRAGMA %1").arg(name)); });
    };
    EXPECT_EQ(pragma("journal_mode"), "wal");
    EXPECT_EQ(pragma("synchronous"), "2"); // FULL: a commit waits for the log to reach the disk
}

TEST(DatabaseQueue, SerialisesWritesFromManyThreads) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    queue.useWriteAheadLog();
    queue.write([](Database& db) { db.execute("CREATE TABLE t (n INTEGER)"); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads with 50 inserts each make the 200 rows expected below. A write that
            // threw here would leave the thread function and end the whole test program.
            for (int i = 0; i < 50; ++i) queue.write([&](Database& db) { db.execute("INSERT INTO t VALUES (?)", {i}); });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchOneInteger("SELECT COUNT(*) FROM t"); }), 200);
}

TEST(DatabaseQueue, OpeningSomethingElseFailsAndLeavesItUntouched) {
    QTemporaryDir dir;
    // The second case has an explicit length because its bytes contain NULs: it has the opening
    // text of an SQLite file but stops after 20 bytes, well short of the 100-byte header.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.sqlite", QByteArray("this is not a database, just some text that is long enough to look at")},
        {"truncated.sqlite", QByteArray("SQLite format 3\0\x10\x00\x01\x01", 20)},
        {"noise.sqlite", QByteArray(4096, '\xA5')},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // SQLite itself may open a file without reading it, so the constructor has to look at the
        // content for the error to appear here and not at the first query.
        EXPECT_THROW(DatabaseQueue queue(path), DatabaseError) << c.name;
        EXPECT_EQ(fileBytes(path), c.bytes) << c.name;
        EXPECT_FALSE(QFile::exists(path + "-wal")) << c.name;
        EXPECT_FALSE(QFile::exists(path + "-journal")) << c.name;
    }
    EXPECT_THROW(DatabaseQueue queue(dir.filePath("no/such/folder/x.sqlite")), DatabaseError);
}

TEST(DatabaseQueue, IntegrityCheckFindsDamage) {
    Scratch scratch;
    {
        // The inner scope closes the queue before the file is read and overwritten below.
        DatabaseQueue queue(scratch.path);
        queue.write([](Database& db) {
            db.execute("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)");
            for (int i = 0; i < 400; ++i)
                db.execute("INSERT INTO t VALUES (?, ?)", {QString::number(i), QString(200, QChar('a' + i % 26))});
        });
        EXPECT_NO_THROW(queue.checkIntegrity());
    }
    QByteArray bytes = fileBytes(scratch.path);
    // The bytes overwritten are 8192 to 12287, so the file must reach well past them for the
    // damage to fall inside it. 400 rows of 200 characters make at least 80,000 bytes.
    ASSERT_GT(bytes.size(), 4096 * 4);
    // Scribble over the middle of the file, leaving the header intact.
    for (int i = 4096 * 2; i < 4096 * 3; ++i) bytes[i] = char(i * 7);
    QFile file(scratch.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Opening is inside the check as well, because the damage may be noticed there or only by the
    // integrity check.
    EXPECT_THROW(
        {
            DatabaseQueue queue(scratch.path);
            queue.checkIntegrity();
        },
        DatabaseError);
}

TEST(DatabaseQueue, BackupCopiesEveryPageWhileOpen) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    queue.useWriteAheadLog();
    queue.write([](Database& db) {
        db.execute("CREATE TABLE t (k TEXT)");
        db.execute("INSERT INTO t VALUES ('kept')");
    });
    const QString copyPath = scratch.dir.filePath("copy.sqlite");
    // With a write-ahead log, committed rows may still be in the log and not in the main file, so
    // copying that file alone could miss 'kept'.
    queue.backup(copyPath);
    // Committed after the backup, so it must not appear in the copy.
    queue.write([](Database& db) { db.execute("INSERT INTO t VALUES ('later')"); });
    DatabaseQueue copy(copyPath);
    EXPECT_EQ(copy.read([](Database& db) { return db.fetchTexts("SELECT k FROM t"); }), QStringList{"kept"});
    EXPECT_FALSE(QFile::exists(copyPath + ".partial"));
    EXPECT_THROW(queue.backup(scratch.dir.filePath("missing/copy.sqlite")), DatabaseError);
}

TEST(Migrator, AppliesEachNamedMigrationOnceInOrder) {
    Scratch scratch;
    // Each migration adds its name when it runs, so a second run would show up as a repeated
    // entry.
    QStringList ran;
    Migrator migrator;
    migrator.registerMigration("one", [&](Database& db) {
        ran << "one";
        db.execute("CREATE TABLE a (x TEXT)");
    });
    migrator.registerMigration("two", [&](Database& db) {
        ran << "two";
        // SQLite refuses to add a NOT NULL column without a default that is not null.
        db.execute("ALTER TABLE a ADD COLUMN y INTEGER NOT NULL DEFAULT 0");
    });
    {
        DatabaseQueue queue(scratch.path);
        migrator.migrate(queue);
        migrator.migrate(queue);
        EXPECT_EQ(Migrator::appliedMigrations(queue), (QStringList{"one", "two"}));
    }
    // A new queue on the same file: the third call still runs nothing, so the applied names must
    // come from the database and not from memory.
    DatabaseQueue queue(scratch.path);
    migrator.migrate(queue);
    EXPECT_EQ(ran, (QStringList{"one", "two"}));
}

TEST(Migrator, FailureRollsBackThatMigrationAndStopsTheRest) {
    Scratch scratch;
    DatabaseQueue queue(scratch.path);
    bool thirdRan = false;
    Migrator migrator;
    migrator.registerMigration("one", [](Database& db) { db.execute("CREATE TABLE a (x TEXT)"); });
    migrator.registerMigration("two", [](Database& db) {
        // This succeeds before the next statement fails, so the missing table b at the end shows
        // that the schema change was rolled back.
        db.execute("CREATE TABLE b (x TEXT)");
        db.execute("CREATE TABLE a (x TEXT)"); // exists: fails
    });
    migrator.registerMigration("three", [&](Database&) { thirdRan = true; });
    EXPECT_THROW(migrator.migrate(queue), DatabaseError);
    EXPECT_FALSE(thirdRan);
    // Migrations commit one by one, so "one" stays applied although "two" failed.
    EXPECT_EQ(Migrator::appliedMigrations(queue), QStringList{"one"});
    EXPECT_FALSE(queue.read([](Database& db) { return db.tableExists("b"); }));

    // Unknown migrations are names stored in the database that this migrator has not registered.
    // One that knows "one" finds none, and an empty one reports it.
    Migrator newer;
    newer.registerMigration("one", [](Database&) {});
    EXPECT_TRUE(newer.unknownMigrations(queue).isEmpty());
    Migrator older;
    EXPECT_EQ(older.unknownMigrations(queue), QStringList{"one"});
}

TEST(DatabaseQueue, ForeignDatabasesAreOnlyRead) {
    QTemporaryDir dir;
    // These characters have a meaning in an SQLite URI: unescaped, # or ? would cut the name short
    // and %41 would turn into A.
    const QString path = dir.filePath("their #1?mode=rw&x=%41.db");
    {
        DatabaseQueue theirs(path);
        theirs.write([](Database& db) {
            db.execute("CREATE TABLE t (x)");
            db.execute("INSERT INTO t VALUES (7)");
            db.execute("CREATE VIEW v AS SELECT x FROM t");
        });
    }
    const QByteArray before = fileBytes(path);
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    {
        const auto queue = DatabaseQueue::openForeign(path, DatabaseQueue::Foreign::immutable);
        EXPECT_EQ(queue->read([](Database& db) { return db.fetchOneInteger("SELECT x FROM t"); }), 7);
        EXPECT_THROW(queue->read([](Database& db) { db.execute("INSERT INTO t VALUES (1)"); }), DatabaseError);
        EXPECT_THROW(queue->write([](Database& db) { db.execute("INSERT INTO t VALUES (1)"); }), DatabaseError);
        // Their schema is not trusted: views stay closed.
        EXPECT_THROW(queue->read([](Database& db) { db.fetchOneInteger("SELECT x FROM v"); }), DatabaseError);
        // Listed while the queue is still open, when a journal or log file beside the database
        // would show.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entries);
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_THROW(DatabaseQueue::openForeign(dir.filePath("missing.db"), DatabaseQueue::Foreign::privateCopy), DatabaseError);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
}

// Readers opened first in a read see that read's state, whatever is committed meanwhile, and only read; a
// read already started, a write or another program's database gives none.
TEST(DatabaseQueue, SnapshotReadersSeeTheStateOfTheReadThatOpenedThem) {
    Scratch scratch;
    // A second queue on the same file can commit while the first is inside a read, which nesting
    // on one queue would not allow.
    DatabaseQueue queue(scratch.path), other(scratch.path);
    queue.useWriteAheadLog();
    queue.write([](Database& db) {
        db.execute("CREATE TABLE t (k INTEGER)");
        db.execute("INSERT INTO t VALUES (1), (2)");
    });
    // One number holds both count and sum: rows 1 and 2 give 2 * 100 + 3 = 203, and adding 40
    // gives 3 * 100 + 43 = 343.
    const QString sum = QStringLiteral("SELECT count(*) * 100 + sum(k) FROM t");
    queue.read([&](Database& db) {
        // This has to come before any query on db, because a read that has already started gives
        // no readers.
        const auto readers = db.openSnapshotReaders(3);
        ASSERT_EQ(readers.size(), 3u);
        other.write([](Database& db) { db.execute("INSERT INTO t VALUES (40)"); });
        EXPECT_EQ(db.fetchOneInteger(sum), 203);
        for (const auto& reader : readers) {
            EXPECT_EQ(reader->fetchOneInteger(sum), 203);
            EXPECT_THROW(reader->execute("INSERT INTO t VALUES (5)"), DatabaseError);
        }
    });
    EXPECT_EQ(other.read([&](Database& db) { return db.fetchOneInteger(sum); }), 343);

    queue.read([&](Database& db) {
        // The query starts the read, so the request after it gets an empty list.
        db.fetchOneInteger(sum);
        EXPECT_TRUE(db.openSnapshotReaders(2).empty());
    });
    queue.write([&](Database& db) { EXPECT_TRUE(db.openSnapshotReaders(2).empty()); });
    const auto foreign = DatabaseQueue::openForeign(scratch.path, DatabaseQueue::Foreign::privateCopy);
    foreign->read([&](Database& db) { EXPECT_TRUE(db.openSnapshotReaders(2).empty()); });
}
