/*
 * Checks the import of photos from a camera card: which files are found, in what order, under
 * which names they are copied, and what is left behind when a copy fails, is stopped or is killed.
 * Each test puts files with chosen bytes and modification times under the card's DCIM folder, runs
 * a plan, and compares the counts, the progress calls and the names in the destination. The
 * fixture's run() also compares the card before and after; tests that alter the card, expect an
 * exception or work in a child process call CardImport::run themselves. The times matter, since
 * they decide both the order of copying and the numbers given to renamed files.
 */
#include "import/CardImport.h"
#include "import/CardImportError.h"
#include "import/CardTrees.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace lumivale {
// Readable results in test failures.
inline void PrintTo(const CardImportResult& r, std::ostream* out) {
    *out << "{copied " << r.copied << ", skipped " << r.skipped << ", failed [" << r.failed.join(", ").toStdString()
         << "]}";
}
} // namespace lumivale

namespace {

struct CardImportTest : ::testing::Test {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in order of declaration.
    QTemporaryDir scratch;
    QString card = scratch.filePath("card");
    // Neither folder of this path exists at the start, so a run has to make both levels.
    QString out = scratch.filePath("Pictures/Shoot");

    QString onCard(const QString& relative, const QByteArray& bytes, qint64 seconds) {
        return putFile(card + "/DCIM/" + relative, bytes, seconds);
    }
    QString there(const QString& name) const { return out + "/" + name; }

    // Runs the plan and records every progress call; checks that the card stayed as it was.
    CardImportResult run(CardImportPlan plan, std::vector<std::pair<qint64, qint64>>* calls = nullptr,
                         std::function<bool(qint64, qint64)> answer = {}, const CardCopyOptions& options = {}) {
        // The snapshot holds bytes, mode, size and modification time, but not the access time,
        // which mere reading may change.
        const auto before = treeSnapshot(card);
        const auto result = CardImport::run(
            plan,
            [&](qint64 done, qint64 total) {
                if (calls) calls->emplace_back(done, total);
                // True means go on. A test without an answer of its own lets the run finish.
                return answer ? answer(done, total) : true;
            },
            options);
        EXPECT_EQ(treeSnapshot(card), before) << "the card changed";
        return result;
    }
    CardImportResult run(std::vector<std::pair<qint64, qint64>>* calls = nullptr) {
        return run(CardImportPlan(card, out), calls);
    }
};

QStringList names(const QStringList& paths) {
    QStringList list;
    for (const QString& path : paths) list << QFileInfo(path).fileName();
    return list;
}

} // namespace

TEST_F(CardImportTest, FilesComeInShootingOrder) {
    onCard("100CANON/b.jpg", "b", noon(2024, 5, 17, 5));
    onCard("100CANON/img1.cr2", "1", noon(2024, 5, 17));
    onCard("101CANON/IMG2.CR2", "2", noon(2024, 5, 17)); // same time: upper case sorts first
    // A time before 1970 is a negative number of seconds; it has to sort as the oldest and not
    // pass for a missing time.
    onCard("100CANON/old.nef", "old", QDateTime(QDate(1901, 12, 20), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    // This file and the next two carry the earliest time of 2024, so any of them that slipped
    // through would show up right after old.nef.
    onCard("100CANON/notes.txt", "not a photo", noon(2024, 1, 1));
    onCard("100CANON/.hidden.jpg", "hidden", noon(2024, 1, 1));
    onCard("Photos.app/inside.jpg", "package", noon(2024, 1, 1));
    // The tie between the two photos of one time is settled by file name, not by path: IMG2.CR2
    // comes first although its folder, 101CANON, sorts after 100CANON.
    EXPECT_EQ(names(CardImport::files(card)), (QStringList{"old.nef", "IMG2.CR2", "img1.cr2", "b.jpg"}));
    EXPECT_TRUE(CardImport::files(scratch.filePath("nowhere")).isEmpty());
}

TEST_F(CardImportTest, NamesOfOneTimeSortByCodePoints) {
    // UTF-16 units would put the emoji (U+1F4F7, two surrogates) before U+FF21 and U+E000.
    for (const QString& name : {u"\uFF21.jpg"_qs, u"\U0001F4F7.jpg"_qs, u"\uE000.jpg"_qs, u"z.jpg"_qs})
        onCard("100CANON/" + name, name.toUtf8(), noon(2024, 5, 17));
    // All four times are equal, so the names alone decide. The emoji starts with the unit 0xD83D,
    // below 0xE000, but its code point 0x1F4F7 is the highest of the four.
    EXPECT_EQ(names(CardImport::files(card)),
              (QStringList{u"z.jpg"_qs, u"\uE000.jpg"_qs, u"\uFF21.jpg"_qs, u"\U0001F4F7.jpg"_qs}));
}

TEST_F(CardImportTest, DaysAreLocalDaysNewestFirst) {
    onCard("a.jpg", "a", noon(2024, 5, 17));
    onCard("b.jpg", "b", noon(2024, 5, 17, 30));
    onCard("c.cr2", "c", noon(2024, 5, 18));
    onCard("d.cr2", "d", noon(2023, 12, 31));
    using Day = CardImport::ShootDay;
    EXPECT_EQ(CardImport::days(card),
              (std::vector<Day>{{"2024-05-18", 1}, {"2024-05-17", 2}, {"2023-12-31", 1}}));
    EXPECT_EQ(CardImport::dayKey(card + "/DCIM/b.jpg"), "2024-05-17");
    // A file that cannot be looked up still gets a key instead of an error.
    EXPECT_EQ(CardImport::dayKey(card + "/DCIM/gone.jpg"), CardImport::distantPastKey);
    EXPECT_TRUE(CardImport::days(scratch.filePath("empty")).empty());
}

TEST_F(CardImportTest, CopiesWholeVerifiedAndKeepsTimes) {
    QByteArray big(3 << 20, 'x');
    // Writes the block number into the first byte of each 4 KiB block, so blocks that are lost or
    // swapped within a mebibyte change the content. The number wraps after 256 blocks.
    for (int i = 0; i < big.size(); i += 4096) big[i] = char(i / 4096);
    onCard("100CANON/IMG1.CR2", big, noon(2024, 5, 17));
    onCard("100CANON/IMG1.XMP", "<xmp/>", noon(2024, 5, 17));
    onCard("100CANON/IMG2.JPG", "small", noon(2024, 5, 17, 1));
    std::vector<std::pair<qint64, qint64>> calls;
    // The sidecar travels with IMG1.CR2 and is not counted: three files arrive, two photos are
    // reported. Its extension is written in lower case.
    EXPECT_EQ(run(&calls), (CardImportResult{2, 0, {}}));
    // One call comes before the first file and one after each photo, so N photos give N + 1 calls.
    EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(entriesOf(out), (QStringList{"IMG1.CR2", "IMG1.xmp", "IMG2.JPG"})); // no temporaries left
    EXPECT_EQ(readFile(there("IMG1.CR2")), big);
    EXPECT_EQ(readFile(there("IMG1.xmp")), "<xmp/>");
    EXPECT_EQ(modifiedSeconds(there("IMG1.CR2")), noon(2024, 5, 17));
    EXPECT_EQ(modifiedSeconds(there("IMG2.JPG")), noon(2024, 5, 17, 1));

    // Again: everything is already there.
    EXPECT_EQ(run(), (CardImportResult{0, 2, {}}));
    EXPECT_EQ(entriesOf(out).size(), 3);
}

TEST_F(CardImportTest, RunsAsPlanned) {
    struct Case {
        const char* what;
        QString prefix;
        // No set at all means every day; an empty set means no day, and then nothing is copied.
        std::optional<QSet<QString>> days;
        QStringList expected; // the destination's names
        CardImportResult result;
    };
    // The prefix is trimmed, slashes become dashes and leading dots go: "  Trip/Day 1" with its
    // tab ends as "Trip-Day 1", and ".x" as "x". If nothing is left, the card's names are kept. A
    // sidecar shares the number of its photo, and numbers count only the chosen photos, so the
    // single day starts at 0001.
    const Case cases[] = {
        {"card names", "", std::nullopt, {"A.CR2", "A.xmp", "B.NEF", "c.jpg"}, {3, 0, {}}},
        {"prefix across days", "Trip", std::nullopt,
         {"Trip-0001.CR2", "Trip-0001.xmp", "Trip-0002.NEF", "Trip-0003.jpg"}, {3, 0, {}}},
        {"slashes and spaces", "  Trip/Day 1\t", std::nullopt,
         {"Trip-Day 1-0001.CR2", "Trip-Day 1-0001.xmp", "Trip-Day 1-0002.NEF", "Trip-Day 1-0003.jpg"}, {3, 0, {}}},
        {"spaces only", "   ", std::nullopt, {"A.CR2", "A.xmp", "B.NEF", "c.jpg"}, {3, 0, {}}},
        {"dots only", "..", std::nullopt, {"A.CR2", "A.xmp", "B.NEF", "c.jpg"}, {3, 0, {}}},
        {"hidden prefix", ".x", std::nullopt, {"x-0001.CR2", "x-0001.xmp", "x-0002.NEF", "x-0003.jpg"}, {3, 0, {}}},
        {"one day", "S", QSet<QString>{"2024-05-18"}, {"S-0001.NEF", "S-0002.jpg"}, {2, 0, {}}},
        {"no day", "", QSet<QString>{}, {}, {0, 0, {}}},
    };
    for (const Case& c : cases) {
        // Each case gets a card and a destination of its own; a shared destination would bring
        // skipped files and taken names into the next case.
        QTemporaryDir dir;
        card = dir.filePath("card");
        out = dir.filePath("out");
        onCard("A.CR2", "a", noon(2024, 5, 17));
        onCard("A.XMP", "side", noon(2024, 5, 17));
        onCard("sub/B.NEF", "b", noon(2024, 5, 18));
        onCard("c.jpg", "c", noon(2024, 5, 18, 10));
        CardImportPlan plan(card, out);
        plan.renamePrefix = c.prefix;
        plan.days = c.days;
        std::vector<std::pair<qint64, qint64>> calls;
        EXPECT_EQ(run(plan, &calls), c.result) << c.what;
        EXPECT_EQ(entriesOf(out), c.expected) << c.what;
        // The total counts the photos of the chosen days, not all on the card. With no day chosen
        // there is still a call, (0, 0), so back() has something to return.
        EXPECT_EQ(calls.back(), std::pair(c.result.copied, c.result.copied)) << c.what;
    }
}

TEST_F(CardImportTest, NumbersReachFiveDigits) {
    // One second between files makes the shooting order follow the counter, so the number in the
    // new name can be foretold.
    for (int i = 0; i < 10000; ++i) onCard(QString("%1.jpg").arg(i, 5, 10, QChar('0')), "", noon(2024, 5, 17) + i);
    CardImportPlan plan(card, out);
    plan.renamePrefix = "Trip";
    // The files are all empty and thus alike, yet each is copied: equal bytes under different card
    // names do not make a photo a duplicate.
    EXPECT_EQ(run(plan).copied, 10000);
    EXPECT_TRUE(QFile::exists(there("Trip-0001.jpg")));
    EXPECT_TRUE(QFile::exists(there("Trip-9999.jpg")));
    EXPECT_TRUE(QFile::exists(there("Trip-10000.jpg")));
}

TEST_F(CardImportTest, NamesAlreadyTakenGetTheNextNumber) {
    onCard("100/IMG1.CR2", "card photo", noon(2024, 5, 17));
    onCard("100/IMG1.XMP", "card side", noon(2024, 5, 17));
    putFile(there("IMG1.CR2"), "an older, longer photo", noon(2020, 1, 1));
    putFile(there("IMG1-2.CR2"), "another", noon(2020, 1, 1));
    // IMG1 and IMG1-2 are held by other photos, so the card's photo becomes IMG1-3. The sidecar
    // takes the same number, even though IMG1.xmp would have been free, because the pair belongs
    // together by name.
    EXPECT_EQ(run(), (CardImportResult{1, 0, {}}));
    EXPECT_EQ(readFile(there("IMG1-3.CR2")), "card photo");
    EXPECT_EQ(readFile(there("IMG1-3.xmp")), "card side");
    EXPECT_EQ(readFile(there("IMG1.CR2")), "an older, longer photo");
    // Imported again: the numbered copy is found, not made a third time.
    EXPECT_EQ(run(), (CardImportResult{0, 1, {}}));
    EXPECT_EQ(entriesOf(out).size(), 4);
}

TEST_F(CardImportTest, SameNameAndSizeIsNotEnoughToSkip) {
    // Two bodies (or a counter that rolled over) give two different photos one name and one size.
    onCard("100/IMG_0001.CR2", "photo A", noon(2024, 5, 17));
    onCard("101/IMG_0001.CR2", "photo B", noon(2024, 5, 17, 2));
    onCard("102/IMG_0001.CR2", "photo A", noon(2024, 5, 17, 4)); // A again, copied with another time
    onCard("103/IMG_0002.CR2", "photo C", noon(2024, 5, 17, 6));
    putFile(there("IMG_0002.CR2"), "photo C", noon(2024, 5, 17, 6)); // same name, size and time
    // Photo A and photo B are copied. The second photo A is skipped for its equal bytes in spite
    // of its other time, and photo C is skipped because it was there before the run.
    EXPECT_EQ(run(), (CardImportResult{2, 2, {}}));
    EXPECT_EQ(readFile(there("IMG_0001.CR2")), "photo A");
    EXPECT_EQ(readFile(there("IMG_0001-2.CR2")), "photo B");
    EXPECT_EQ(entriesOf(out), (QStringList{"IMG_0001-2.CR2", "IMG_0001.CR2", "IMG_0002.CR2"}));
}

TEST_F(CardImportTest, SecondCopies) {
    onCard("A.CR2", "a", noon(2024, 5, 17));
    onCard("A.xmp", "side", noon(2024, 5, 17));
    onCard("B.CR2", "b", noon(2024, 5, 17, 1));
    const QString backup = scratch.filePath("Backup/Shoot");
    CardImportPlan plan(card, out);
    plan.backup = backup;
    // The result counts photos, not files written: two photos in two folders are still 2.
    EXPECT_EQ(run(plan), (CardImportResult{2, 0, {}}));
    EXPECT_EQ(entriesOf(backup), (QStringList{"A.CR2", "A.xmp", "B.CR2"}));
    EXPECT_EQ(readFile(backup + "/A.CR2"), "a");

    // The second copy in the destination itself: each photo once.
    QTemporaryDir again;
    out = again.filePath("same");
    plan = CardImportPlan(card, out);
    // The same folder spelled in another way, so comparing the two strings would not reveal it.
    plan.backup = out + "/.";
    EXPECT_EQ(run(plan), (CardImportResult{2, 0, {}}));
    EXPECT_EQ(entriesOf(out), (QStringList{"A.CR2", "A.xmp", "B.CR2"}));
}

TEST_F(CardImportTest, StopsBeforeTheNextFileAndFinishesWhatIsUnderWay) {
    for (int i = 1; i <= 5; ++i) onCard(QString("IMG%1.JPG").arg(i), "photo", noon(2024, 5, 17, i));
    std::vector<std::pair<qint64, qint64>> calls;
    // The answer to a progress call decides about the next file. Refusing at done = 2 keeps the
    // two finished photos and starts no third.
    const auto result = run(CardImportPlan(card, out), &calls, [](qint64 done, qint64) { return done < 2; });
    EXPECT_EQ(result, (CardImportResult{2, 0, {}}));
    // A stopped run still ends with (5, 5), so whoever shows the progress sees it close. The
    // result, not the last call, tells how many were copied.
    EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{{0, 5}, {1, 5}, {2, 5}, {5, 5}}));
    EXPECT_EQ(entriesOf(out), (QStringList{"IMG1.JPG", "IMG2.JPG"}));

    QTemporaryDir dir;
    out = dir.filePath("out");
    calls.clear();
    // Refusing the very first call, (0, 5), stops the run before any photo is copied.
    EXPECT_EQ(run(CardImportPlan(card, out), &calls, [](qint64, qint64) { return false; }), CardImportResult{});
    EXPECT_EQ(calls.back(), std::pair(qint64(5), qint64(5)));
    EXPECT_TRUE(entriesOf(out).isEmpty());
}

TEST_F(CardImportTest, EmptyCardStillMakesTheFolder) {
    QDir().mkpath(card + "/DCIM");
    std::vector<std::pair<qint64, qint64>> calls;
    EXPECT_EQ(run(&calls), CardImportResult{});
    // With nothing to copy the first call is also the last; it is not sent twice.
    EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{{0, 0}}));
    EXPECT_TRUE(QFileInfo(out).isDir());
}

TEST_F(CardImportTest, FolderThatCannotBeMadeThrowsBeforeAnything) {
    onCard("A.CR2", "a", noon(2024, 5, 17));
    // A plain file stands where a folder is needed: first as the parent of the destination, then
    // as the backup folder itself.
    writeFile(scratch.filePath("file"), "a file, not a folder");
    int calls = 0;
    const auto count = [&](qint64, qint64) { return ++calls > 0; };
    EXPECT_THROW(CardImport::run(CardImportPlan(card, scratch.filePath("file/Shoot")), count), CardImportError);
    CardImportPlan plan(card, out);
    plan.backup = scratch.filePath("file");
    EXPECT_THROW(CardImport::run(plan, count), CardImportError);
    // Both folders are made before the first progress call, so a caller that has seen progress
    // knows that they exist.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QFileInfo(out).isDir()); // the destination, made before, stays
    EXPECT_TRUE(entriesOf(out).isEmpty());
}

TEST_F(CardImportTest, SourcesThatChangeDuringTheRun) {
    onCard("1.JPG", "one", noon(2024, 5, 17, 1));
    onCard("2.JPG", "two", noon(2024, 5, 17, 2));
    onCard("3.JPG", "three", noon(2024, 5, 17, 3));
    const auto before = treeSnapshot(card);
    // The callback runs between two files, which makes the timing exact: at done = 1 the second
    // photo has not been opened yet, at done = 2 the third has not.
    const auto result = CardImport::run(CardImportPlan(card, out), [&](qint64 done, qint64) {
        if (done == 1) QFile::remove(card + "/DCIM/2.JPG");
        if (done == 2) putFile(card + "/DCIM/3.JPG", "THREE, rewritten", noon(2024, 5, 18));
        return true;
    });
    // The missing photo is listed by its bare name and does not end the run; the third is still
    // copied.
    EXPECT_EQ(result, (CardImportResult{2, 0, {"2.JPG"}}));
    EXPECT_EQ(entriesOf(out), (QStringList{"1.JPG", "3.JPG"}));
    EXPECT_EQ(readFile(there("3.JPG")), "THREE, rewritten"); // what the card held when it was copied
}

TEST_F(CardImportTest, FailedVerificationLeavesNothing) {
    onCard("A.CR2", "a photo", noon(2024, 5, 17));
    onCard("A.xmp", "side", noon(2024, 5, 17));
    onCard("B.CR2", "bravo", noon(2024, 5, 17, 1));
    const QString backup = scratch.filePath("Backup");
    CardImportPlan plan(card, out);
    plan.backup = backup;
    CardCopyOptions options;
    // Damage the destination's copies of A on their way; the second copy stays sound.
    options.beforeReadBack = [&](int fd) {
        // The hook gets only a descriptor, and the link under /proc tells which folder its file is
        // in. Matching by folder and first byte keeps the test free of whatever name the file
        // bears at that moment.
        const QString path = QFile::symLinkTarget(QString("/proc/self/fd/%1").arg(fd));
        char first = 0;
        if (path.startsWith(out) && ::pread(fd, &first, 1, 0) == 1 && first == 'a') {
            // Changes "a photo" to "a pXoto". The length stays the same, so only a comparison of
            // the bytes can notice. Both pread and pwrite leave the descriptor's offset where it
            // was.
            EXPECT_EQ(::pwrite(fd, "X", 1, 3), 1);
        }
    };
    // A photo counts as failed when one of its two copies fails, even though the backup's copy is
    // sound and stays.
    EXPECT_EQ(run(plan, nullptr, {}, options), (CardImportResult{1, 0, {"A.CR2"}}));
    // The sidecar of A was not damaged, but it does not stay behind without its photo.
    EXPECT_EQ(entriesOf(out), (QStringList{"B.CR2"}));
    EXPECT_EQ(entriesOf(backup), (QStringList{"A.CR2", "A.xmp", "B.CR2"}));
}

namespace {

// Runs body in a child process and gives its exit status.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // _exit skips destructors and exit handlers. A child that left in the normal way could remove
    // the scratch folder the parent still needs.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
    return status;
}

} // namespace

TEST_F(CardImportTest, WriteFailingMidwayLeavesNoHalfFile) {
    onCard("BIG.CR2", QByteArray(2 << 20, 'b'), noon(2024, 5, 17));
    onCard("SMALL.JPG", QByteArray(1000, 's'), noon(2024, 5, 17, 1));
    // A file-size limit makes the big write fail half-way (permissions stop nothing when tests run as root).
    const int status = inChild([&] {
        // The default action of this signal would end the child. Ignored, it lets the write return
        // an error that the import can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1 MiB lies between the two photos, of 2 MiB and 1000 bytes. The limit holds for the
        // whole process, which is why it is set in a child.
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = CardImport::run(CardImportPlan(card, out), [](qint64, qint64) { return true; });
        // A failed EXPECT in the child would not reach the parent, so the comparison travels back
        // as the exit status.
        return result == CardImportResult{1, 0, {"BIG.CR2"}} ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(entriesOf(out), (QStringList{"SMALL.JPG"}));
}

TEST_F(CardImportTest, KilledCopyLeavesNothingUnderAName) {
    QByteArray photo(8 << 20, 'p');
    for (int i = 0; i < 12; ++i) onCard(QString("IMG%1.CR2").arg(i, 2, 10, QChar('0')), photo, noon(2024, 5, 17, i));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        CardImport::run(CardImportPlan(card, out), [&](qint64 done, qint64) {
            // Tells the parent that three photos are done and the fourth is next.
            if (done == 3) (void)!::write(ready[1], "x", 1);
            return true;
        });
        ::_exit(0);
    }
    ::close(ready[1]);
    char signal = 0;
    // Blocks until the child has written. The parent closed its own writing end first, so a child
    // that dies early gives 0 bytes here and not an endless wait.
    EXPECT_EQ(::read(ready[0], &signal, 1), 1);
    ::usleep(2000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    // Whatever bears a photo's name is that photo, whole; nothing else is left.
    for (const QString& name : entriesOf(out)) {
        // SIGKILL leaves no chance to clean up, so an unfinished copy must not have an entry in
        // the folder at any moment, not even a hidden one.
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_EQ(readFile(there(name)), photo) << name.toStdString();
    }
}
