/*
 * Checks the small support helpers: hashing, string order, identifiers, text cutting, cache paths
 * and atomic file writing. The tests share no state; those that write files each work in a
 * temporary folder of their own. The atomic file tests look at the folder's listing as well as at
 * file contents, so a leftover temporary file can fail them too.
 */
#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/CodePointOrder.h"
#include "support/Fnv1a.h"
#include "support/TextPrefix.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;

// These are the standard 64-bit FNV-1a results, so a change to the starting value, the prime or
// the order of xor and multiply shows up here.
TEST(Fnv1a, MatchesPublishedVectors) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

// UTF-16 stores U+1F600 as a surrogate pair starting with 0xD83D, which is below 0xE000. Comparing
// unit by unit would therefore put it before U+E000, the reverse of code point order.
TEST(CodePointOrder, ComparesCodePointsNotUtf16Units) {
    struct Case {
        QString a, b;
        bool less;
    };
    const Case cases[] = {
        {"a", "b", true},
        {"B", "a", true},               // case-sensitive: upper case first
        {"ab", "abc", true},            // a prefix first
        {"abc", "abc", false},
        {u"\uFFFD"_qs, u"\U0001F600"_qs, true}, // beyond U+FFFF after the basic plane's top
        {u"\uE000"_qs, u"\U00010000"_qs, true},
        {u"\U0001F600"_qs, u"\uE000"_qs, false},
        {u"\U0001F600"_qs, u"\U0001F601"_qs, true},
        {u"\uD7FF"_qs, u"\U00010000"_qs, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codePointLess(c.a, c.b), c.less) << c.a.toStdString() << " " << c.b.toStdString();
        // Comparing the UCS-4 forms gives the same order by a second route, which also guards the
        // hand-written answers in the table.
        EXPECT_EQ(codePointLess(c.a, c.b), c.a.toUcs4() < c.b.toUcs4()) << c.a.toStdString();
    }
}

TEST(Uuid, IsUpperCaseAndUnique) {
    // The anchors matter: they reject the braces that QUuid puts around its text by default.
    QRegularExpression shape("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QString a = newUuid(), b = newUuid();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(AtomicFile, ReplacesWholeFileAndFailsWithoutTouchingIt) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second"));
    // Two writes must leave one file. Hidden entries are not counted here; the later tests use
    // everyEntry, which does list them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    QString error;
    // The folder "missing" does not exist, so the write has to fail and give a reason rather than
    // create it.
    EXPECT_FALSE(writeFileAtomically(dir.filePath("missing/b.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// Hidden and system entries are included so that a temporary file with a dot name cannot go
// unnoticed.
QStringList everyEntry(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A file that can't be opened reads as empty, so comparing with non-empty text also fails when the
// file is missing.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AtomicFile, StreamedFileAppearsOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.jpg");
    AtomicFile file(path);
    ASSERT_TRUE(file.open());
    std::fputs("part one, ", file.stream());
    // Flushing pushes the text out of the C buffer, so the next check runs with data already
    // written. The filter matches part of a name, so a temporary name containing "out.jpg" would
    // fail it as well.
    std::fflush(file.stream());
    EXPECT_TRUE(everyEntry(dir.path()).filter("out.jpg").isEmpty());
    std::fputs("part two", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contentOf(path), QByteArray("part one, part two"));
    EXPECT_EQ(everyEntry(dir.path()), QStringList{"out.jpg"});
}

TEST(AtomicFile, DiscardedOrDroppedFileLeavesNothing) {
    QTemporaryDir dir;
    {
        // Leaving this scope without a commit makes the destructor do the cleaning up.
        AtomicFile file(dir.filePath("a.png"));
        ASSERT_TRUE(file.open());
        std::fputs("half", file.stream());
    }
    AtomicFile other(dir.filePath("b.png"));
    ASSERT_TRUE(other.open());
    std::fputs("half", other.stream());
    // `other` is still alive when the folder is listed, so discard() itself must remove the file,
    // not the destructor.
    other.discard();
    EXPECT_TRUE(everyEntry(dir.path()).isEmpty());
}

TEST(AtomicFile, CommitReplacesButClaimingNeverDoes) {
    QTemporaryDir dir;
    const QString taken = dir.filePath("photo.jpg");
    ASSERT_TRUE(writeFileAtomically(taken, "original"));

    AtomicFile claim(taken);
    ASSERT_TRUE(claim.open());
    std::fputs("new", claim.stream());
    // A refused claim must leave the existing file alone and keep the text already written,
    // because the next claim commits that same text under another name.
    EXPECT_EQ(claim.commitNew(taken), AtomicFile::Result::taken);
    EXPECT_EQ(contentOf(taken), QByteArray("original"));
    // The same file may then claim another name.
    const QString next = dir.filePath("photo-2.jpg");
    ASSERT_EQ(claim.commitNew(next), AtomicFile::Result::done);
    EXPECT_EQ(claim.path(), next);
    EXPECT_EQ(contentOf(next), QByteArray("new"));

    AtomicFile replace(taken);
    ASSERT_TRUE(replace.open());
    std::fputs("replaced", replace.stream());
    ASSERT_TRUE(replace.commit());
    EXPECT_EQ(contentOf(taken), QByteArray("replaced"));
    // Only photo.jpg and photo-2.jpg may remain, with no temporary file from the refused claim or
    // the replacement.
    EXPECT_EQ(everyEntry(dir.path()).size(), 2);
}

TEST(AtomicFile, FolderThatIsAFileFailsWithTheReason) {
    QTemporaryDir dir;
    const QString notFolder = dir.filePath("plain");
    ASSERT_TRUE(writeFileAtomically(notFolder, "x"));
    // The parent of this path is a plain file, so no temporary file can be made beside the target
    // and open() itself has to report the failure.
    AtomicFile file(notFolder + "/out.jpg");
    QString error;
    EXPECT_FALSE(file.open(&error));
    EXPECT_FALSE(error.isEmpty());
}

// The limit counts UTF-8 bytes. Ten bytes hold two 4-byte characters, since a third would need
// twelve. In the family case "a", the first emoji and the joiner come to 1 + 4 + 3 = 8 bytes and
// would fit, yet only "a" is kept because the joined character is not complete.
TEST(TextPrefix, CutsWholeCharactersWithinTheByteLimit) {
    const QString four = QString::fromUtf8("\xF0\x9F\x93\xB7"); // a 4-byte character
    struct Case {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {four.repeated(3), 10, four.repeated(2)},
        {four.repeated(3), 3, ""},
        // A family emoji joined with zero-width joiners is one character: kept whole or not at all.
        {QString::fromUtf8("a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), 8, "a"},
        {QString::fromUtf8("e\xCC\x81x"), 2, ""}, // never a letter without its accent
        {QString::fromUtf8("e\xCC\x81x"), 3, QString::fromUtf8("e\xCC\x81")},
    };
    for (const Case& c : cases) EXPECT_EQ(prefixWithin(c.text, c.limit), c.expected) << c.text.toStdString();
}

TEST(AppPaths, CacheFolderIsNamedByTheAppIdentifier) {
    // Development builds keep their caches apart from the installed app's.
    const bool dev = AppPaths::folderName() == QLatin1String("Lumivale-Dev");
    // The kind of build is read from folderName(), so the test passes in both kinds but fails if
    // the identifier and the folder name disagree.
    const QString identifier =
        dev ? QStringLiteral("org.lumivale.Lumivale.dev") : QStringLiteral("org.lumivale.Lumivale");
    EXPECT_EQ(AppPaths::bundleIdentifier(), identifier);
    EXPECT_TRUE(AppPaths::cacheFolder().endsWith('/' + identifier)) << AppPaths::cacheFolder().toStdString();
    // The generic location is the one without application names; Qt's plain cache location would
    // add those of the running test program.
    EXPECT_EQ(AppPaths::cacheFolder(),
              QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + '/' + identifier);
}
