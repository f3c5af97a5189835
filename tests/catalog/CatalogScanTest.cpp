/*
 * Scans real files in a scratch folder with a real catalog and checks what is stored and what
 * comes back. The tests lay out files below root, call scanFolder and compare its photos and
 * recipes with those files. Several then change files or rows and scan again, to see how a scan
 * treats what the catalog already holds. Where the order of results matters, capture or
 * modification times are set explicitly. Marks, removals and virtual copies go through the
 * catalog's own methods, while odd recipe rows are written by SQL.
 */
#include "CatalogTestSupport.h"
#include "fixtures/FixtureImages.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Members are built in the order they are declared and destroyed in reverse: scratch has to come
// first, since catalog and root take their paths from it, and it outlives the open catalog.
struct ScanTest : ::testing::Test {
    Scratch scratch;
    Catalog catalog{scratch.catalogPath()};
    // Standardized like the paths a scan stores, so that strings made by file() can be compared
    // directly with photo.path.
    QString root = standardizedPath(scratch.path("photos"));

    QString file(const QString& relative) const { return root + "/" + relative; }

    // A small real JPEG with the given capture time.
    void jpeg(const QString& relative, const char* taken, int width = 16, int height = 8) {
        fixtures::ExifFields exif;
        exif.dateTimeOriginal = QString(taken);
        exif.model = "Test Camera";
        QDir().mkpath(QFileInfo(file(relative)).path());
        ASSERT_TRUE(fixtures::writeJPEG(file(relative), width, height, exif));
    }
};

} // namespace

TEST_F(ScanTest, AddsPhotoFilesWithTheirMetadataAndMarks) {
    fixtures::ExifFields exif;
    exif.dateTimeOriginal = "2023:07:14 18:05:09";
    exif.orientation = 6;
    exif.model = "Model X ";
    exif.lens = "Lens Y";
    QDir().mkpath(root + "/day");
    ASSERT_TRUE(fixtures::writeJPEG(file("day/IMG_1.jpg"), 32, 16, exif));
    ASSERT_TRUE(writeFile(file("day/IMG_1.xmp"), R"(<x xmp:Rating="4" xmp:Label="Red"/>)"));
    // No metadata can be read from this text, yet the extension alone is enough for the file to be
    // added as a raw photo, with width 0 and no capture date.
    ASSERT_TRUE(writeFile(file("day/IMG_2.CR2"), "raw bytes that no decoder reads"));
    ASSERT_TRUE(writeFile(file("day/notes.txt")));
    // This time lies in September 2020, before the 2023 capture date of IMG_1, which puts the raw
    // file at index 0 below.
    ASSERT_TRUE(setModified(file("day/IMG_2.CR2"), 1'600'000'000'123));

    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const PhotosAndRecipes result = catalog.scanFolder(root);
    ASSERT_EQ(result.photos.size(), 2);
    EXPECT_TRUE(result.recipes.isEmpty());

    // IMG_2 has no capture date and sorts by its older modification time.
    const Photo& raw = result.photos[0];
    EXPECT_EQ(raw.path, file("day/IMG_2.CR2"));
    EXPECT_TRUE(raw.isRaw);
    EXPECT_FALSE(raw.captureDate);
    EXPECT_EQ(raw.modifiedAt.toMSecsSinceEpoch(), 1'600'000'000'123);
    EXPECT_EQ(raw.pixelWidth, 0);
    EXPECT_EQ(raw.rating, 0);

    const Photo& photo = result.photos[1];
    EXPECT_EQ(photo.path, file("day/IMG_1.jpg"));
    EXPECT_EQ(photo.folder, root + "/day");
    EXPECT_EQ(photo.fileName, "IMG_1.jpg");
    EXPECT_EQ(photo.fileSize, QFileInfo(photo.path).size());
    EXPECT_FALSE(photo.isRaw);
    EXPECT_EQ(photo.camera, QString("Model X"));
    EXPECT_EQ(photo.lens, QString("Lens Y"));
    EXPECT_EQ(photo.pixelWidth, 16); // orientation 6 turns the stored 32 x 16
    EXPECT_EQ(photo.pixelHeight, 32);
    // EXIF writes this time without a zone. It is taken as local time and kept in UTC, so the
    // expected value is built in the machine's own zone and converted the same way.
    EXPECT_EQ(photo.captureDate, QDateTime(QDate(2023, 7, 14), QTime(18, 5, 9), Qt::LocalTime).toUTC());
    EXPECT_EQ(photo.rating, 4);
    EXPECT_EQ(photo.colorLabel, QString("red"));
    EXPECT_EQ(photo.flag, 0);
    EXPECT_GE(photo.addedAt, before);
    EXPECT_EQ(photo.id.size(), 36);
    EXPECT_EQ(photo.id, photo.id.toUpper());

    EXPECT_EQ(catalog.loadPhotos().photos, result.photos);
}

TEST_F(ScanTest, SecondScanChangesNothingAndReturnsTheSame) {
    jpeg("a.jpg", "2021:01:01 10:00:00");
    jpeg("b.jpg", "2021:01:01 09:00:00");
    jpeg("sub/c.jpg", "2021:01:01 11:00:00");
    const PhotosAndRecipes first = catalog.scanFolder(root);
    EXPECT_EQ(paths(first.photos), (QStringList{file("b.jpg"), file("a.jpg"), file("sub/c.jpg")}));
    // SQLite counts the rows inserted, updated or deleted through a connection since it was
    // opened. An unchanged count after the second scan therefore rules out even updates that write
    // the same values again.
    const qint64 changesBefore = catalog.db().read([](Database& db) { return sqlite3_total_changes64(db.handle()); });
    const PhotosAndRecipes second = catalog.scanFolder(root);
    EXPECT_EQ(second.photos, first.photos);
    EXPECT_EQ(catalog.db().read([](Database& db) { return sqlite3_total_changes64(db.handle()); }), changesBefore);
}

TEST_F(ScanTest, RefreshesChangedFilesKeepingTheirMarks) {
    jpeg("a.jpg", "2021:01:01 10:00:00");
    jpeg("b.jpg", "2021:01:01 10:00:00");
    ASSERT_TRUE(setModified(file("a.jpg"), 1'700'000'000'000));
    ASSERT_TRUE(setModified(file("b.jpg"), 1'700'000'000'000));
    QList<Photo> photos = catalog.scanFolder(root).photos;
    ASSERT_EQ(photos.size(), 2);
    for (Photo& photo : photos) {
        photo.rating = 3;
        photo.flag = 1;
        photo.colorLabel = "green";
        photo.keywords = "kept";
        photo.analyzed = true;
    }
    catalog.saveMarks(photos);
    catalog.setKeywords(photos);
    catalog.saveAnalysis(photos);

    // a.jpg: same size, time moved by half a second: unchanged. b.jpg: rewritten bigger with a new date.
    ASSERT_TRUE(setModified(file("a.jpg"), 1'700'000'000'500));
    jpeg("b.jpg", "2022:02:02 12:00:00", 64, 32);
    // With the old time restored, the larger size alone has to reveal the change.
    ASSERT_TRUE(setModified(file("b.jpg"), 1'700'000'000'000));
    const QList<Photo> after = catalog.scanFolder(root).photos;
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], photos[0]); // a.jpg untouched, even its stored time
    const Photo& b = after[1];
    EXPECT_EQ(b.id, photos[1].id);
    EXPECT_EQ(b.fileSize, QFileInfo(file("b.jpg")).size());
    EXPECT_EQ(b.pixelWidth, 64);
    EXPECT_EQ(b.captureDate, QDateTime(QDate(2022, 2, 2), QTime(12, 0), Qt::LocalTime).toUTC());
    EXPECT_EQ(b.rating, 3);
    EXPECT_EQ(b.flag, 1);
    EXPECT_EQ(b.colorLabel, QString("green"));
    EXPECT_EQ(b.keywords, "kept");
    EXPECT_TRUE(b.analyzed);
    EXPECT_EQ(b.addedAt, photos[1].addedAt);

    // Exactly one second apart counts as unchanged; a little more is a change.
    ASSERT_TRUE(setModified(file("a.jpg"), 1'700'000'001'000));
    // The stored time is still 1'700'000'000'000, because the scan at plus 500 ms wrote nothing.
    // The gap is thus 1000 ms here and 1001 ms in the next step, measured from the stored time and
    // not from the last one seen.
    EXPECT_EQ(catalog.scanFolder(root).photos[0].modifiedAt, photos[0].modifiedAt);
    ASSERT_TRUE(setModified(file("a.jpg"), 1'700'000'001'001));
    EXPECT_EQ(catalog.scanFolder(root).photos[0].modifiedAt.toMSecsSinceEpoch(), 1'700'000'001'001);
}

TEST_F(ScanTest, SkipsHiddenFilesLinksPackagesAndNonPhotos) {
    ASSERT_TRUE(writeFile(file("keep.jpg")));
    ASSERT_TRUE(writeFile(file(".hidden.jpg")));
    ASSERT_TRUE(writeFile(file(".secret/inside.jpg")));
    ASSERT_TRUE(writeFile(file("Old.photoslibrary/originals/a.jpg")));
    ASSERT_TRUE(writeFile(file("Tool.app/icon.png")));
    // The same bytes as keep.jpg under another extension: the name decides, not the content.
    ASSERT_TRUE(writeFile(file("photo.dat"), readFile(file("keep.jpg"))));
    ASSERT_TRUE(writeFile(file("noextension")));
    ASSERT_TRUE(QDir().mkpath(file("folder.jpg")));
    ASSERT_TRUE(writeFile(file("folder.jpg/real.png")));
    ASSERT_TRUE(writeFile(scratch.path("elsewhere/outside.jpg")));
    ASSERT_TRUE(QFile::link(file("keep.jpg"), file("link.jpg")));
    ASSERT_TRUE(QFile::link(scratch.path("elsewhere"), file("linked-folder")));
    ASSERT_TRUE(QFile::link(file("missing.jpg"), file("dangling.jpg")));
    // Opening a pipe for reading normally blocks until it has a writer, so a scan that tried to
    // read this one could hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(file("pipe.jpg")).constData(), 0600), 0);

    const QList<Photo> photos = catalog.scanFolder(root).photos;
    QStringList found = paths(photos);
    found.sort();
    EXPECT_EQ(found, (QStringList{file("folder.jpg/real.png"), file("keep.jpg")}));
}

TEST_F(ScanTest, RemovedFilesAreNeitherAddedNorReturned) {
    ASSERT_TRUE(writeFile(file("a.jpg")));
    ASSERT_TRUE(writeFile(file("b.jpg")));
    const QList<Photo> photos = catalog.scanFolder(root).photos;
    ASSERT_EQ(photos.size(), 2);
    // The file stays on disk, so the next scan must know from the catalog to skip it, until
    // clearRemovedFiles lifts that.
    catalog.forget({photos[0]});
    const QList<Photo> after = catalog.scanFolder(root).photos;
    EXPECT_EQ(paths(after), QStringList{photos[1].path});
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM photo"), 1);
    catalog.clearRemovedFiles(root);
    EXPECT_EQ(catalog.scanFolder(root).photos.size(), 2);
}

TEST_F(ScanTest, VirtualCopiesFollowTheirSourceWithTheirRecipes) {
    jpeg("a.jpg", "2021:01:01 10:00:00");
    jpeg("b.jpg", "2021:01:01 10:00:00");
    const QList<Photo> photos = catalog.scanFolder(root).photos;
    ASSERT_EQ(photos.size(), 2);
    EditRecipe edited;
    edited.tone.exposure = 0.5;
    const Photo first = catalog.makeVirtualCopy(photos[0], edited);
    const Photo second = catalog.makeVirtualCopy(photos[0], EditRecipe());
    // A copy of a file outside the scanned folder and one whose file was removed stay out.
    const Photo outsider = makePhoto(scratch.path("other/x.jpg"));
    insertPhotos(catalog, {outsider});
    catalog.makeVirtualCopy(outsider, edited);

    const PhotosAndRecipes result = catalog.scanFolder(root);
    QStringList copies = {first.path, second.path};
    copies.sort();
    // All four photos share one capture time; the copies stand right behind their source, ordered
    // between themselves by path.
    EXPECT_EQ(paths(result.photos), (QStringList{photos[0].path, copies[0], copies[1], photos[1].path}));
    // Only the edited copy brings a recipe: the default recipe of the other copy is not reported,
    // nor is that of the outsider's copy.
    EXPECT_EQ(result.recipes.size(), 1);
    EXPECT_EQ(result.recipes.value(first.id), edited);

    catalog.forget({photos[1]});
    catalog.makeVirtualCopy(photos[1], edited); // a copy of a removed file
    // These are a.jpg and its two copies; b.jpg stays out and takes its copy with it.
    EXPECT_EQ(catalog.scanFolder(root).photos.size(), 3);
}

TEST_F(ScanTest, StoredRecipesComeBackNormalisedAndUnreadableOnesAreLeftOut) {
    ASSERT_TRUE(writeFile(file("a.jpg")));
    ASSERT_TRUE(writeFile(file("b.jpg")));
    ASSERT_TRUE(setModified(file("a.jpg"), 1'000'000'000'000));
    ASSERT_TRUE(setModified(file("b.jpg"), 1'000'000'100'000));
    const QList<Photo> photos = catalog.scanFolder(root).photos;
    // The values fill photoID, json, schemaVersion and updatedAt by position. Version 0 must come
    // back as 1, and the broken JSON costs b.jpg its recipe but not its place in the list.
    catalog.db().write([&](Database& db) {
        db.execute("INSERT INTO recipe VALUES (?, ?, 0, ?)", {photos[0].id, R"({"schemaVersion": 0, "look": "Mono"})", utc(2024, 1, 1)});
        db.execute("INSERT INTO recipe VALUES (?, ?, 1, ?)", {photos[1].id, "{not json", utc(2024, 1, 1)});
    });
    const PhotosAndRecipes result = catalog.scanFolder(root);
    EXPECT_EQ(result.photos.size(), 2);
    ASSERT_TRUE(result.recipes.contains(photos[0].id));
    EXPECT_EQ(result.recipes[photos[0].id].schemaVersion, 1);
    EXPECT_EQ(result.recipes[photos[0].id].look, "Mono");
    EXPECT_FALSE(result.recipes.contains(photos[1].id));
}

TEST_F(ScanTest, SameCaptureTimeOrdersByFileNameThenPath) {
    jpeg("z/B.jpg", "2021:01:01 10:00:00");
    jpeg("a.jpg", "2021:01:01 10:00:00");
    jpeg("y/B.jpg", "2021:01:01 10:00:00");
    jpeg("b.jpg", "2021:01:01 10:00:00");
    // Names are compared by character code, so B (66) comes before a (97), and the folder counts
    // only when names are equal. By path alone a.jpg would come first.
    EXPECT_EQ(paths(catalog.scanFolder(root).photos),
              (QStringList{file("y/B.jpg"), file("z/B.jpg"), file("a.jpg"), file("b.jpg")}));
}

TEST_F(ScanTest, MissingFolderGivesEmptyResults) {
    const PhotosAndRecipes result = catalog.scanFolder(scratch.path("nowhere"));
    EXPECT_TRUE(result.photos.isEmpty());
    EXPECT_TRUE(result.recipes.isEmpty());
    EXPECT_TRUE(catalog.scanFolder(scratch.path("catalog.sqlite")).photos.isEmpty());
}

TEST_F(ScanTest, FolderGivenWithDotsOrTrailingSlashStoresStandardPaths) {
    ASSERT_TRUE(writeFile(file("sub/a.jpg")));
    // If this spelling were stored as given, the photo's path would differ from the one file()
    // builds for the same file.
    const QList<Photo> photos = catalog.scanFolder(root + "/sub/../sub/").photos;
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0].path, file("sub/a.jpg"));
    EXPECT_EQ(photos[0].folder, root + "/sub");
}
