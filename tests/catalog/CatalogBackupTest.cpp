/*
 * Checks the dated copies that Catalog::backup() writes, given a folder, how many backups to keep
 * and the current time. A call first looks for the day's file and returns nothing if it is there;
 * otherwise it writes the copy, prunes the older ones by name and returns the new path. The tests
 * plant small files under backup names, pass a fixed date and compare the folder's listing
 * afterwards.
 */
#include "CatalogTestSupport.h"
#include "catalog/CatalogError.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

struct BackupFixture : ::testing::Test {
    void SetUp() override {
        catalog = std::make_unique<Catalog>(scratch.catalogPath());
        insertPhotos(*catalog, {makePhoto("/p/a.jpg"), makePhoto("/p/b.jpg")});
        ASSERT_TRUE(QDir().mkpath(backups()));
    }

    QString backups() const { return scratch.path("Backups"); }
    QString backup(const QString& name) const { return backups() + '/' + name; }
    // Lists folders as well as files, so a folder standing in for a partial copy is counted too.
    // The name order lets a listing be compared directly with datedNames().
    QStringList entries() const { return QDir(backups()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    // Declared before the catalog so that it is destroyed after it: the database closes before its
    // folder goes.
    Scratch scratch;
    std::unique_ptr<Catalog> catalog;
};

// 15 March 2025, 10:00 local time.
const QDateTime march15(QDate(2025, 3, 15), QTime(10, 0), Qt::LocalTime);

// Both ends are included and days have two digits, so 8 to 10 gives names ending in 08, 09 and 10,
// in the order entries() lists them.
QStringList datedNames(int firstDay, int lastDay) {
    QStringList names;
    for (int day = firstDay; day <= lastDay; ++day)
        names << QStringLiteral("catalog-2025-03-%1.sqlite").arg(day, 2, 10, QChar('0'));
    return names;
}

} // namespace

TEST_F(BackupFixture, WritesTheDaysCopyAndKeepsTheNewest) {
    // Seven old backups and the new one make eight; with seven to keep, the 8th of March goes.
    for (const QString& name : datedNames(8, 14)) ASSERT_TRUE(writeFile(backup(name)));

    const auto written = catalog->backup(backups(), 7, march15);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, backup("catalog-2025-03-15.sqlite"));
    EXPECT_EQ(entries(), datedNames(9, 15));

    // The copy is a whole catalog on its own: no log file beside it, every row in it.
    const QByteArray header = readFile(*written).left(20);
    // Stops here on a short file, since bytes 18 and 19 are read next. They are SQLite's write and
    // read format versions, and 2 would mean a write-ahead log.
    ASSERT_EQ(header.size(), 20);
    EXPECT_EQ(header[18], 1); // rollback journal, not write-ahead log
    EXPECT_EQ(header[19], 1);
    Catalog copy(*written);
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM photo"), 2);
}

TEST_F(BackupFixture, ASecondRunOnTheSameDayWritesAndDeletesNothing) {
    // Eleven files with seven to keep: a pruning run would delete four, so the unchanged list
    // shows that nothing was pruned.
    for (const QString& name : datedNames(5, 15)) ASSERT_TRUE(writeFile(backup(name)));
    EXPECT_EQ(catalog->backup(backups(), 7, march15), std::nullopt);
    EXPECT_EQ(entries(), datedNames(5, 15));
    // The text writeFile() puts in by default, so the planted file was not overwritten.
    EXPECT_EQ(readFile(backup("catalog-2025-03-15.sqlite")), "not really an image");
}

TEST_F(BackupFixture, KeepingNoneDeletesEveryBackupYetNamesTheNewOne) {
    for (const QString& name : datedNames(10, 14)) ASSERT_TRUE(writeFile(backup(name)));
    ASSERT_TRUE(writeFile(backup("catalog-notes.sqlite")));
    const auto written = catalog->backup(backups(), 0, march15);
    ASSERT_TRUE(written);
    // The returned path names a copy that pruning has already deleted; a caller that keeps none
    // can't expect to open it.
    EXPECT_EQ(*written, backup("catalog-2025-03-15.sqlite"));
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
}

TEST_F(BackupFixture, PruningGoesByNameEvenWhenTheNewBackupIsNotAmongTheNewest) {
    // "catalog-notes" sorts after every date, so with one place it outranks today's copy.
    ASSERT_TRUE(writeFile(backup("catalog-notes.sqlite")));
    ASSERT_TRUE(writeFile(backup("catalog-2025-03-14.sqlite")));
    ASSERT_TRUE(catalog->backup(backups(), 1, march15));
    EXPECT_EQ(entries(), QStringList{"catalog-notes.sqlite"});
}

TEST_F(BackupFixture, PruningCountsOnlyBackupNamesAndSortsThemByName) {
    for (const QString& name : datedNames(10, 14)) ASSERT_TRUE(writeFile(backup(name)));
    // Of these only "catalog-notes.sqlite" counts as a backup. The others differ in the case of
    // the ending, the start of the name or the ending itself, and must survive.
    for (const char* other : {"catalog-notes.sqlite", "catalog-2025-03-01.SQLITE", "notes.sqlite", "catalog-2025-03-02.db"})
        ASSERT_TRUE(writeFile(backup(other)));

    ASSERT_TRUE(catalog->backup(backups(), 3, march15));
    // "catalog-notes" sorts after every date, so it counts as the newest and takes one of the three places.
    EXPECT_EQ(entries(), (QStringList{"catalog-2025-03-01.SQLITE", "catalog-2025-03-02.db", "catalog-2025-03-14.sqlite",
                                      "catalog-2025-03-15.sqlite", "catalog-notes.sqlite", "notes.sqlite"}));
}

TEST_F(BackupFixture, NamesTheBackupByTheLocalCalendarDay) {
    const QDateTime halfPastMidnight(QDate(2025, 3, 3), QTime(0, 30), Qt::LocalTime);
    // Passed in UTC on purpose: one hour east of Greenwich this is 23:30 on 2 March, yet the name
    // must say the 3rd.
    const auto written = catalog->backup(backups(), 7, halfPastMidnight.toUTC());
    ASSERT_TRUE(written);
    EXPECT_EQ(QFileInfo(*written).fileName(), "catalog-2025-03-03.sqlite");
}

TEST_F(BackupFixture, DefaultFolderIsBesideTheCatalog) {
    const auto written = catalog->backup(std::nullopt, 7, march15);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, scratch.path("Backups/catalog-2025-03-15.sqlite"));
}

TEST_F(BackupFixture, AFailedCopyLeavesNoFileThatBlocksTheDay) {
    // A folder where the copy would be written makes the copy fail.
    const QString partial = backup("catalog-2025-03-15.sqlite.partial");
    ASSERT_TRUE(QDir().mkpath(partial));
    for (const QString& name : datedNames(10, 14)) ASSERT_TRUE(writeFile(backup(name)));
    EXPECT_THROW(catalog->backup(backups(), 1, march15), DatabaseError);
    EXPECT_FALSE(QFile::exists(backup("catalog-2025-03-15.sqlite")));
    // Five dated files and the blocking folder.
    EXPECT_EQ(entries().size(), 6); // nothing pruned

    ASSERT_TRUE(QDir(partial).removeRecursively());
    ASSERT_TRUE(writeFile(backup("catalog-2025-03-11.sqlite.partial"))); // cut short on an earlier day
    EXPECT_TRUE(catalog->backup(backups(), 1, march15));
    // A successful run also clears the partial file left from the 11th, besides pruning the five
    // dated backups.
    EXPECT_EQ(entries(), QStringList{"catalog-2025-03-15.sqlite"});
}

TEST_F(BackupFixture, AFolderThatCannotBeMadeFails) {
    ASSERT_TRUE(writeFile(scratch.path("plain-file")));
    // A plain file stands where the parent folder would have to be, so the path can't be created.
    EXPECT_THROW(catalog->backup(scratch.path("plain-file/Backups"), 7, march15), CatalogError);
}

TEST_F(BackupFixture, WritesMadeBetweenStepsReachTheCopy) {
    // Enough rows for many steps; a writer keeps changing the catalog while the copy runs.
    QList<Photo> photos;
    for (int i = 0; i < 3000; ++i) {
        Photo photo = makePhoto(QStringLiteral("/big/%1.jpg").arg(i));
        photo.keywords = QString(200, QChar('k'));
        photos << photo;
    }
    insertPhotos(*catalog, photos);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; !done; ++i) insertPhotos(*catalog, {makePhoto(QStringLiteral("/late/%1.jpg").arg(i))});
    });
    const auto written = catalog->backup(backups(), 7, march15);
    // Must come before the join, as the writer loops until it sees this.
    done = true;
    writer.join();
    ASSERT_TRUE(written);

    // The copy is consistent: every row it holds is whole, and it checks clean.
    Catalog copy(*written);
    // A lower bound: 2 rows from SetUp and 3000 from here. How many late rows get in depends on
    // timing.
    EXPECT_GE(count(copy, "SELECT COUNT(*) FROM photo"), 3002);
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM photo WHERE path LIKE '/big/%'"), 3000);
}
