/*
 * Checks the reading of a Lightroom Classic catalog, an SQLite database, into roots, items and
 * collections. A test writes a small catalog in a scope of its own, so that the writer is gone
 * before the read, and then loads it through loadUnchanged(), which also compares the catalog's
 * folder before and after. The later tests cover files that must be refused with a clear message,
 * and a catalog whose latest changes are still in a write-ahead log. Each test has its own TMPDIR,
 * so a private copy that was not removed can be noticed without disturbance from tests running
 * beside it.
 */
#include "db/DatabaseError.h"
#include "fixtures/LightroomCatalogWriter.h"
#include "import/LightroomCatalog.h"
#include "import/LightroomCatalogError.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

using namespace lumivale;
using fixtures::LightroomCatalogWriter;
using Image = LightroomCatalogWriter::Image;

namespace {

// Every entry of a folder with its size and modification time, and the temporary folders of our reads.
struct FolderState {
    std::map<QString, std::pair<qint64, QDateTime>> entries;
    // A copy left behind by a read shows up here as one more name.
    QStringList temporaries;
    // Compared as well, since a write could keep the size and fall within the resolution of the
    // file time.
    QByteArray catalogBytes;

    explicit FolderState(const QString& catalog) {
        const QDir folder = QFileInfo(catalog).dir();
        for (const QFileInfo& info : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            entries[info.fileName()] = {info.size(), info.lastModified()};
        temporaries = QDir::temp().entryList({QStringLiteral("lumivale-lr-*")}, QDir::AllEntries | QDir::Hidden);
        catalogBytes = lumivale::testing::readFile(catalog);
    }
    bool operator==(const FolderState&) const = default;
};

struct CatalogTest : ::testing::Test {
    QTemporaryDir dir;
    // In an SQLite file URI a question mark starts the parameters, a hash the fragment and a
    // percent sign an escape. This name fails to open if the path goes into such a URI unescaped.
    QString catalogPath = dir.filePath(QStringLiteral("Lightroom Catalog?#%.lrcat"));
    // This folder is never made: the tests look only at the paths as text.
    QString photos = dir.filePath(QStringLiteral("Photos"));

    // A temporary folder of this test's own: tests running beside it make and remove their own copies.
    QTemporaryDir temp;
    // Has to happen before the first FolderState and the first load, since QDir::temp() follows
    // TMPDIR.
    void SetUp() override {
        savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    void TearDown() override {
        // An empty value stands for a variable that was not set, so it is removed and not left
        // behind as an empty one.
        if (savedTemp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", savedTemp);
    }
    QByteArray savedTemp;

    // Loads the catalog and fails the test if reading added, removed or changed anything beside
    // it, or left a temporary folder.
    LightroomCatalog loadUnchanged() {
        const FolderState before(catalogPath);
        LightroomCatalog catalog = LightroomCatalog::load(catalogPath);
        EXPECT_EQ(FolderState(catalogPath), before);
        return catalog;
    }
};

} // namespace

TEST_F(CatalogTest, ReadsRootsImagesMarksKeywordsAndCollections) {
    {
        LightroomCatalogWriter w(catalogPath);
        const qint64 root = w.addRoot(photos + "/");
        w.addRoot(QVariant());                             // a root without a path is skipped
        const qint64 windows = w.addRoot("C:/Users/me/Pictures/");
        w.addRoot(photos + "/");                           // duplicates stay
        const qint64 trip = w.addFolder(root, "2024/Trip/");
        const qint64 top = w.addFolder(root, QVariant());
        const qint64 onWindows = w.addFolder(windows, "");
        // The second root row is the one without a path, so lost.jpg has no place on disk and
        // gives no item.
        const qint64 noRoot = w.addFolder(2, "x/");

        // Ratings, picks and labels, one image per case (ids ascend in this order).
        const qint64 a = w.addPhoto(trip, "a.jpg", {3.7, 1, "Red"});
        // A fractional pick above zero still counts as picked, and labels are matched without
        // regard to case.
        const qint64 b = w.addPhoto(trip, "b.jpg", {0, 0.5, "PURPLE"});
        const qint64 c = w.addPhoto(trip, "c.jpg", {-2, -1, "Orange"});
        w.addPhoto(trip, "d.jpg", {7, 0, ""});
        const qint64 e = w.addPhoto(top, "e.jpg", {QVariant(), QVariant(), QVariant()});
        w.addPhoto(onWindows, "w.jpg");
        w.addPhoto(noRoot, "lost.jpg");
        w.addImage(w.addFile(trip, QVariant()));          // no file name: skipped

        // Two virtual copies of a: counted, never items; what is set on them stays off a.
        const qint64 copy1 = w.addPhoto(trip, "a.jpg", {5, 1, "Blue", a});
        // The last value names the master image. This copy carries no marks of its own and serves
        // the collection "Copies" below.
        const qint64 copy2 = w.addPhoto(trip, "a.jpg", {QVariant(), QVariant(), QVariant(), a});

        w.addDevelopSettings(a, fixtures::lightroomDevelopText({{"Exposure2012", "0.5"}}));
        w.addDevelopSettings(a, fixtures::lightroomDevelopText({{"Exposure2012", "1.25"}})); // the later row wins
        w.addDevelopSettings(copy1, fixtures::lightroomDevelopText({{"Exposure2012", "2"}}));
        w.addDevelopSettings(b, QVariant());
        w.addDevelopSettings(c, "\x01\x02 damaged beyond reading");
        // Settings that belong to no image must be passed over without ending the read.
        w.addDevelopSettings(QVariant(), "s = { x = 1, }");

        const qint64 alps = w.addKeyword("Alps");
        // A second row with the same name but another id: the duplicate can only be found by
        // comparing names.
        const qint64 alpsAgain = w.addKeyword("Alps");
        const qint64 snow = w.addKeyword("Snow");
        w.addKeyword(QVariant());
        w.tag(a, alps);
        w.tag(a, snow);
        w.tag(a, alpsAgain);
        w.tag(copy1, snow);
        w.tag(QVariant(), snow);

        const qint64 trip1 = w.addCollection("Trip");
        const qint64 trip2 = w.addCollection("Trip");
        const qint64 onlyCopies = w.addCollection("Copies");
        const qint64 smart = w.addCollection("Smart", "com.adobe.ag.library.smart_collection");
        // The rows for the two collections named "Trip" are interleaved on purpose: b, then a in
        // the other one, then e. The merged collection is expected in just that order.
        w.addToCollection(trip1, b);
        w.addToCollection(trip2, a);
        w.addToCollection(trip1, e);
        w.addToCollection(onlyCopies, copy2);
        w.addToCollection(smart, a);
        for (const char* name : {"b", "B", "a"}) w.addToCollection(w.addCollection(name), a);
        // "Best" in a set and "Best" outside it stay apart; the smart collections are counted.
        const qint64 clients = w.addCollection("Clients", LightroomCatalogWriter::collectionSet);
        const qint64 work = w.addCollection("Work", LightroomCatalogWriter::collectionSet);
        w.addToCollection(w.addCollection("Best", LightroomCatalogWriter::plainCollection, clients), b);
        w.addToCollection(w.addCollection("Best"), e);
        w.addToCollection(w.addCollection("Best", LightroomCatalogWriter::plainCollection, work), e);
        w.addToCollection(w.addCollection("Only in a set", LightroomCatalogWriter::plainCollection, work), e);
        // A smart collection inside a set, with a name that plain ones use too; it raises the
        // count and must not add a fourth "Best".
        w.addCollection("Best", LightroomCatalogWriter::smartCollection, clients);
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog catalog = loadUnchanged();

    // Roots lose their closing slash where the path is a local one; the Windows path stays as it
    // was written. The root without a path is left out.
    EXPECT_EQ(catalog.roots, (QStringList{photos, "C:/Users/me/Pictures/", photos}));
    EXPECT_EQ(catalog.virtualCopies, 2);
    // The six are a, b, c, d, e and w. The photo without a root, the file without a name and the
    // two virtual copies are missing.
    ASSERT_EQ(catalog.items.size(), 6u);
    EXPECT_EQ(catalog.items[0].path, photos + "/2024/Trip/a.jpg");
    // The folder of this photo has no path of its own, which places it directly in the root.
    EXPECT_EQ(catalog.items[4].path, photos + "/e.jpg");
    EXPECT_EQ(catalog.items[5].path, "C:/Users/me/Pictures/w.jpg"); // kept as written, never found

    // Ratings are cut to whole numbers and held to 0 to 5: 3.7 gives 3, -2 gives 0 and 7 gives 5.
    // A pick of 0 means no flag, and "Orange" or an empty text means no label. A rating of 0 that
    // was written stays apart from one that is null, as b and e show.
    struct Marks {
        std::optional<int> rating, flag;
        std::optional<QString> label;
    } expected[] = {{3, 1, "red"}, {0, 1, "purple"}, {0, -1, {}}, {5, {}, {}}, {{}, {}, {}}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(catalog.items[i].edit.rating, expected[i].rating) << i;
        EXPECT_EQ(catalog.items[i].edit.flag, expected[i].flag) << i;
        EXPECT_EQ(catalog.items[i].edit.label, expected[i].label) << i;
    }
    const LightroomEdit& a = catalog.items[0].edit;
    // Neither the earlier row, 0.5, nor the 2 set on the virtual copy may show here.
    EXPECT_EQ(a.settings.value("Exposure2012"), "1.25");
    EXPECT_EQ(a.keywords, (QStringList{"Alps", "Snow"})); // tagged twice, kept once
    EXPECT_TRUE(catalog.items[1].edit.settings.isEmpty());
    // No text says nothing; a text that reads as no setting is counted as unreadable.
    EXPECT_FALSE(catalog.items[1].settingsUnreadable);
    EXPECT_TRUE(catalog.items[2].settingsUnreadable);
    EXPECT_FALSE(catalog.items[0].settingsUnreadable);

    QStringList names;
    QHash<QString, QStringList> paths;
    for (const LightroomCatalog::Collection& collection : catalog.collections) {
        names.append(collection.name);
        paths.insert(collection.name, collection.paths);
    }
    // Names sort by character code, so capitals come before "a" and "b". A set's name is put in
    // front only where the bare name is used more than once: "Best" inside "Clients" gets it,
    // "Only in a set" does not. The sets themselves are not listed.
    EXPECT_EQ(names, (QStringList{"B", "Best", "Clients \u203A Best", "Copies", "Only in a set", "Trip",
                                  "Work \u203A Best", "a", "b"}));
    EXPECT_EQ(paths.value("Trip"),
              (QStringList{photos + "/2024/Trip/b.jpg", photos + "/2024/Trip/a.jpg", photos + "/e.jpg"}));
    EXPECT_EQ(paths.value("Clients \u203A Best"), QStringList{photos + "/2024/Trip/b.jpg"});
    EXPECT_EQ(paths.value("Best"), QStringList{photos + "/e.jpg"});
    // A collection holding only a virtual copy holds its master image.
    EXPECT_EQ(paths.value("Copies"), QStringList{photos + "/2024/Trip/a.jpg"});
    EXPECT_EQ(catalog.smartCollections, 2);
}

TEST_F(CatalogTest, EmptyCatalog) {
    {
        LightroomCatalogWriter w(catalogPath);
        const qint64 root = w.addRoot(photos + "/");
        // The path is tidied up when joined: "x/./y/../" comes out as "x/".
        w.addPhoto(w.addFolder(root, "x/./y/../"), "a.jpg", {2});
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog catalog = loadUnchanged();
    ASSERT_EQ(catalog.items.size(), 1u);
    EXPECT_EQ(catalog.items[0].path, photos + "/x/a.jpg");
    EXPECT_EQ(catalog.items[0].edit.rating, 2);
    EXPECT_TRUE(catalog.items[0].edit.keywords.isEmpty());
    EXPECT_TRUE(catalog.collections.empty());

    {
        // Writes over the catalog of the first half; the checks below expect nothing of it to
        // remain.
        LightroomCatalogWriter w(catalogPath);
        // No closing slash this time, and the same root is expected as with one.
        w.addRoot(photos);
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog empty = loadUnchanged();
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.collections.empty());
    EXPECT_EQ(empty.virtualCopies, 0);
    EXPECT_EQ(empty.roots, QStringList{photos});
}

TEST_F(CatalogTest, TheQuickCollectionHasItsName) {
    {
        LightroomCatalogWriter w(catalogPath);
        const qint64 image = w.addPhoto(w.addFolder(w.addRoot(photos + "/"), ""), "a.jpg");
        w.addToCollection(w.addCollection("quick collection"), image);
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog catalog = loadUnchanged();
    ASSERT_EQ(catalog.collections.size(), 1u);
    // The catalog holds the name in lower case; the reader replaces it with the spelling users
    // know.
    EXPECT_EQ(catalog.collections[0].name, "Quick Collection");
}

TEST_F(CatalogTest, FilesThatAreNoCatalog) {
    // Taken while the catalog does not exist, so the comparison also shows that a failed load does
    // not create it, as SQLite does when it opens a missing file for writing.
    const FolderState before(catalogPath);
    EXPECT_THROW(LightroomCatalog::load(catalogPath), LightroomCatalogError); // missing
    EXPECT_EQ(FolderState(catalogPath), before);
    EXPECT_THROW(LightroomCatalog::load(dir.path()), LightroomCatalogError); // a folder

    const QString refusal = "That isn't a Lightroom Classic catalog, or it is damaged.";
    // Turns each outcome into text: message and detail for a refusal, other words for a different
    // exception or a load that succeeds. One comparison then covers all of them, and a failure
    // prints what happened.
    const auto refused = [&](const QString& path) -> QString {
        const FolderState unchanged(path);
        try {
            LightroomCatalog::load(path);
        } catch (const LightroomCatalogError& error) {
            EXPECT_EQ(FolderState(path), unchanged);
            // One plain sentence; what the database said comes apart, for a line of its own.
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(u'(')) << error.what();
            return QString::fromUtf8(error.what()) + " | " + error.detail();
        } catch (const std::exception& error) {
            return QStringLiteral("another error: ") + QString::fromUtf8(error.what());
        }
        return QStringLiteral("read");
    };
    const auto sqlite = [&](const QString& path, const char* sql) {
        sqlite3* db = nullptr;
        // Ends only this lambda, not the test, when it fails. It is allowed here because the
        // lambda returns nothing.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };

    const QString text = dir.filePath("x.lrcat");
    ASSERT_TRUE(lumivale::testing::writeFile(text, "just some text, long enough to be read as a database header........"));
    // The rest is the database's own wording, so only the start is compared.
    EXPECT_TRUE(refused(text).startsWith(refusal + " | The database said: ")) << refused(text).toStdString();

    const QString empty = dir.filePath("empty.lrcat");
    // SQLite takes a file of zero bytes for a valid database without tables. The refusal must
    // therefore come from the check for tables, not from a failed open.
    ASSERT_TRUE(lumivale::testing::writeFile(empty, ""));
    EXPECT_EQ(refused(empty), refusal + " | It holds none of a catalog's tables.");

    const QString other = dir.filePath("other.lrcat");
    sqlite(other, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body); INSERT INTO notes (body) VALUES ('hi');");
    EXPECT_EQ(refused(other), refusal + " | It holds none of a catalog's tables.");

    // A catalog with one table or column less, before anything is read.
    const struct {
        const char* sql;
        // A missing table is given by its name, a missing column as table.column, and several are
        // joined with a comma.
        QString missing;
    } damaged[] = {
        {"DROP TABLE Adobe_imageDevelopSettings", "Adobe_imageDevelopSettings"},
        {"DROP TABLE AgLibraryCollection", "AgLibraryCollection"},
        {"DROP TABLE AgLibraryKeywordImage; DROP TABLE AgLibraryKeyword", "AgLibraryKeywordImage, AgLibraryKeyword"},
        {"ALTER TABLE AgLibraryFile DROP COLUMN idx_filename", "AgLibraryFile.idx_filename"},
        {"ALTER TABLE Adobe_images RENAME COLUMN pick TO picked", "Adobe_images.pick"},
    };
    for (const auto& c : damaged) {
        // Each case starts from a whole catalog; otherwise the damage of the earlier cases would
        // be named too.
        QFile::remove(catalogPath);
        {
            LightroomCatalogWriter w(catalogPath);
            w.addPhoto(w.addFolder(w.addRoot(photos + "/"), ""), "a.jpg");
            ASSERT_TRUE(w.finish());
        }
        sqlite(catalogPath, c.sql);
        EXPECT_EQ(refused(catalogPath), refusal + " | It lacks what a catalog holds: " + c.missing + ".") << c.sql;
    }
}

TEST_F(CatalogTest, ALogBesideTheCatalogIsReadFromAPrivateCopy) {
    {
        LightroomCatalogWriter w(catalogPath);
        w.addRoot(photos);
        ASSERT_TRUE(w.finish());
    }
    // Lightroom still running: its last change is only in the log.
    sqlite3* lightroom = nullptr;
    // The connection stays open until the log has been read. Closing the last one would move the
    // log into the catalog and leave nothing to test.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(catalogPath).constData(), &lightroom), SQLITE_OK);
    // Without the automatic checkpoint the new root stays in the log, and the main file alone does
    // not know it.
    ASSERT_EQ(sqlite3_exec(lightroom,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO AgLibraryRootFolder (absolutePath) VALUES ('/in/the/log');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Makes sure that the case is real: with an empty log the reads below would prove nothing.
    ASSERT_GT(QFileInfo(catalogPath + "-wal").size(), 0);
    // The new root must appear, so the log has to be read, while the folder, with the log and its
    // companion files, must stay as it was.
    EXPECT_EQ(loadUnchanged().roots, (QStringList{photos, "/in/the/log"}));
    const QFileDevice::Permissions permissions = QFile::permissions(catalogPath);
    QFile::setPermissions(catalogPath, QFileDevice::ReadOwner); // a write-protected catalog reads the same
    EXPECT_EQ(loadUnchanged().roots, (QStringList{photos, "/in/the/log"}));
    // The permissions are given back before the other connection closes and writes the log into
    // the catalog.
    QFile::setPermissions(catalogPath, permissions);
    sqlite3_close(lightroom);

    // Checkpointed and closed: a write-ahead catalog without a log is read in place.
    ASSERT_FALSE(QFileInfo::exists(catalogPath + "-wal"));
    // The catalog's header still asks for a write-ahead log although none is there. Reading must
    // not create one beside it.
    EXPECT_EQ(loadUnchanged().roots, (QStringList{photos, "/in/the/log"}));

    // A journal that is no journal at all does not stop the read.
    ASSERT_TRUE(lumivale::testing::writeFile(catalogPath + "-journal", QByteArray(600, 'j')));
    // SQLite looks for a file of this name to undo an interrupted change. The read has to get past
    // it and also leave it where it is, which loadUnchanged() checks.
    EXPECT_EQ(loadUnchanged().roots, (QStringList{photos, "/in/the/log"}));
}
