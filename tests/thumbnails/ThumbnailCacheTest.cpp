/*
 * Runs the thumbnailer on JPEG files made for each test and checks the size and brightness of the
 * results and the files left in the cache folder. A photo has up to two cached files, a plain one
 * and an edited one, named after its id and modification time. cachedThumbnail prefers the edited
 * file, while makeThumbnail writes or removes it depending on the recipe. Pictures are compared by
 * their mean red, which survives the small pixel changes of JPEG compression.
 */
#include "thumbnails/ThumbnailCache.h"

#include "render/AIMaskDetector.h"
#include "fixtures/FixtureImages.h"
#include "render/Thumbnailer.h"
#include "support/TestImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using lumivale::testing::constantImage;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with two empty
// temporary folders. The thumbnailer's folder is static state that outlives the test, so SetUp has
// to point it at the new cache folder every time. A failed ASSERT in SetUp keeps the test body
// from running.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(photos.isValid() && cache.isValid());
        Thumbnailer::setFolder(cache.path());
    }

    // A photo record of a fixture JPEG of the given size.
    Photo photoOf(const QString& name, int width, int height, const QString& id = QStringLiteral("5F1C0A")) {
        const QString path = photos.filePath(name);
        // A file that is already there is kept, whatever size this call asks for.
        if (!QFileInfo::exists(path)) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile
            // in a function that returns a Photo.
            EXPECT_TRUE(fixtures::writeJPEG(path, width, height));
        }
        Photo p;
        p.id = id;
        p.path = path;
        p.folder = photos.path();
        p.fileName = name;
        // A fixed time, not the file's own, keeps the cache names predictable: whole seconds are
        // used, so this one appears as 1700000123.
        p.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456);
        return p;
    }

    // Averages channel 0. The image must have pixels, since the sum is divided by their count.
    static double meanRed(const Image& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += image.pixel(x, y)[0];
        return sum / double(image.pixelCount());
    }

    // Both folders are deleted with their contents when the fixture object is destroyed.
    QTemporaryDir photos, cache;
};

// A recipe whose effect is large enough to measure: tests expect over 1.3 times the plain mean
// red.
EditRecipe brighter() {
    EditRecipe recipe;
    recipe.tone.exposure = 1;
    return recipe;
}

} // namespace

TEST_F(ThumbnailCacheTest, FileNamesCarryTheIdTheFileTimeAndTheEditedMark) {
    struct Case {
        const char* id;
        qint64 msecs;
        bool edited;
        const char* name;
    };
    // 987'600 ms is 987.6 s and gives 987. In "AB--1" the first dash is the separator and the
    // second the minus sign of -1.
    const Case cases[] = {
        {"5F1C0A", 987'600, false, "5F1C0A-987.jpg"},
        {"5F1C0A", 987'600, true, "5F1C0A-987-e.jpg"},
        {"0C6B1E7A-2F4D-4B8E-9A51-3D2C1B0A9F88", 1'700'000'000'999, true, "0C6B1E7A-2F4D-4B8E-9A51-3D2C1B0A9F88-1700000000-e.jpg"},
        {"AB", -1'500, false, "AB--1.jpg"},  // the fraction is dropped toward zero
    };
    for (const Case& c : cases) {
        Photo p;
        p.id = QString::fromLatin1(c.id);
        p.modifiedAt = QDateTime::fromMSecsSinceEpoch(c.msecs);
        EXPECT_EQ(Thumbnailer::fileURL(p, c.edited), cache.path() + QLatin1Char('/') + QLatin1String(c.name));
    }
}

TEST_F(ThumbnailCacheTest, IdsThatAreNotPlainNamesStayInsideTheFolder) {
    Photo a, b;
    a.id = QStringLiteral("../../escape");
    b.id = QStringLiteral("../../other");
    const QString pathA = Thumbnailer::fileURL(a, false), pathB = Thumbnailer::fileURL(b, false);
    // Joined to the folder as it stands, "../../escape" would lead two levels above the cache.
    EXPECT_EQ(QFileInfo(pathA).absolutePath(), QFileInfo(cache.path()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(pathA).fileName().contains(QLatin1Char('/')));
    // Two such ids must not end up with one name, or the photos would show each other's
    // thumbnails.
    EXPECT_NE(pathA, pathB);
    EXPECT_EQ(pathA, Thumbnailer::fileURL(a, false));  // the same every time
}

TEST_F(ThumbnailCacheTest, APlainThumbnailIsMadeFromTheOriginalOnceAndKept) {
    const Photo p = photoOf(QStringLiteral("a.jpg"), 800, 600);
    const auto first = Thumbnailer::cachedThumbnail(p);
    ASSERT_TRUE(first);
    // The longer side is reduced to 480 and the other follows: 600 * 480 / 800 = 360.
    EXPECT_EQ(first->width(), 480);
    EXPECT_EQ(first->height(), 360);
    ASSERT_TRUE(QFileInfo::exists(Thumbnailer::fileURL(p, false)));
    EXPECT_FALSE(Thumbnailer::hasEditedThumbnail(p));
    // From now on the file serves, even without the original.
    ASSERT_TRUE(QFile::remove(p.path));
    const auto again = Thumbnailer::cachedThumbnail(p);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 480);
}

TEST_F(ThumbnailCacheTest, ASmallOriginalKeepsItsSize) {
    const Photo p = photoOf(QStringLiteral("small.jpg"), 300, 200);
    const auto plain = Thumbnailer::cachedThumbnail(p);
    ASSERT_TRUE(plain);
    // 480 is an upper limit and not a target, so 300 x 200 is not enlarged, with or without an
    // edit.
    EXPECT_EQ(plain->width(), 300);
    EXPECT_EQ(plain->height(), 200);
    const auto edited = Thumbnailer::makeThumbnail(p, brighter());
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->width(), 300);
    EXPECT_EQ(edited->height(), 200);
}

TEST_F(ThumbnailCacheTest, TheEditedFileComesBeforeThePlainOneAndAnUnreadableFileCountsAsMissing) {
    const Photo p = photoOf(QStringLiteral("b.jpg"), 64, 48);
    // Both files are put into the cache by hand, blue as the plain one and red as the edited one,
    // so the mean red tells which was read: about 0.05 or about 0.8.
    ASSERT_TRUE(Thumbnailer::writeJPEG(constantImage(40, 30, 0.05f, 0.05f, 0.8f), Thumbnailer::fileURL(p, false), 0.8));
    ASSERT_TRUE(Thumbnailer::writeJPEG(constantImage(40, 30, 0.8f, 0.05f, 0.05f), Thumbnailer::fileURL(p, true), 0.8));
    auto shown = Thumbnailer::cachedThumbnail(p);
    ASSERT_TRUE(shown);
    EXPECT_GT(meanRed(*shown), 0.6);

    QFile broken(Thumbnailer::fileURL(p, true));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a jpeg at all");
    broken.close();
    // The edited file still exists but does not decode, so the lookup has to go on to the blue
    // plain file.
    shown = Thumbnailer::cachedThumbnail(p);
    ASSERT_TRUE(shown);
    EXPECT_LT(meanRed(*shown), 0.2);
}

TEST_F(ThumbnailCacheTest, AnEditedThumbnailIsRenderedStoredAndRemovedWhenTheEditIsUndone) {
    const Photo p = photoOf(QStringLiteral("c.jpg"), 800, 600);
    const auto plain = Thumbnailer::cachedThumbnail(p);
    const auto edited = Thumbnailer::makeThumbnail(p, brighter());
    ASSERT_TRUE(plain && edited);
    EXPECT_EQ(edited->width(), 480);
    EXPECT_EQ(edited->height(), 360);
    EXPECT_GT(meanRed(*edited), 1.3 * meanRed(*plain));
    EXPECT_TRUE(Thumbnailer::hasEditedThumbnail(p));
    const auto shown = Thumbnailer::cachedThumbnail(p);
    ASSERT_TRUE(shown);
    // The tolerance leaves room for JPEG loss in the stored file.
    EXPECT_NEAR(meanRed(*shown), meanRed(*edited), 0.02);

    // A default recipe counts as no edit. The edited file has to go, because cachedThumbnail would
    // otherwise keep preferring it.
    const auto undone = Thumbnailer::makeThumbnail(p, EditRecipe{});
    ASSERT_TRUE(undone);
    EXPECT_FALSE(Thumbnailer::hasEditedThumbnail(p));
    EXPECT_NEAR(meanRed(*undone), meanRed(*plain), 0.02);
}

TEST_F(ThumbnailCacheTest, UndoingAnEditMakesThePlainFileWhenItIsMissing) {
    const Photo p = photoOf(QStringLiteral("d.jpg"), 200, 150);
    ASSERT_TRUE(Thumbnailer::makeThumbnail(p, brighter()));
    // Making an edited thumbnail writes the edited file alone; the plain one appears only with the
    // next call.
    EXPECT_FALSE(QFileInfo::exists(Thumbnailer::fileURL(p, false)));
    ASSERT_TRUE(Thumbnailer::makeThumbnail(p, EditRecipe{}));
    EXPECT_TRUE(QFileInfo::exists(Thumbnailer::fileURL(p, false)));
}

TEST_F(ThumbnailCacheTest, ALargeOriginalIsRenderedSmallAndReducedToTheThumbnailSize) {
    const Photo p = photoOf(QStringLiteral("large.jpg"), 1920, 1280);
    const auto edited = Thumbnailer::makeThumbnail(p, brighter());
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->width(), 480);
    // 1280 * 480 / 1920 = 320.
    EXPECT_EQ(edited->height(), 320);
}

TEST_F(ThumbnailCacheTest, AVirtualCopyReadsItsOriginalAndKeepsItsOwnFiles) {
    const Photo original = photoOf(QStringLiteral("e.jpg"), 200, 150);
    Photo copy = original;
    copy.id = QStringLiteral("9D0E1F2A");
    // No file has this name, so the thumbnail can only come from the original that the path names
    // before "#copy-".
    copy.path = original.path + QStringLiteral("#copy-9D0E1F2A");
    ASSERT_TRUE(Thumbnailer::makeThumbnail(copy, brighter()));
    EXPECT_TRUE(Thumbnailer::hasEditedThumbnail(copy));
    EXPECT_FALSE(Thumbnailer::hasEditedThumbnail(original));
    ASSERT_TRUE(Thumbnailer::cachedThumbnail(original));
    EXPECT_TRUE(QFileInfo::exists(Thumbnailer::fileURL(original, false)));
    // Plain thumbnails were asked for the original only, and its file carries the original's id.
    EXPECT_FALSE(QFileInfo::exists(Thumbnailer::fileURL(copy, false)));
}

TEST_F(ThumbnailCacheTest, AChangedOriginalGetsNewFiles) {
    Photo p = photoOf(QStringLiteral("f.jpg"), 200, 150);
    ASSERT_TRUE(Thumbnailer::cachedThumbnail(p));
    const QString old = Thumbnailer::fileURL(p, false);
    // The time is part of the name, which moves from 1700000123 to 1700000183, so the old file no
    // longer matches.
    p.modifiedAt = p.modifiedAt.addSecs(60);
    EXPECT_NE(Thumbnailer::fileURL(p, false), old);
    EXPECT_FALSE(QFileInfo::exists(Thumbnailer::fileURL(p, false)));
    ASSERT_TRUE(Thumbnailer::cachedThumbnail(p));
    EXPECT_TRUE(QFileInfo::exists(Thumbnailer::fileURL(p, false)));
    EXPECT_TRUE(QFileInfo::exists(old));  // left in place, never read again
}

TEST_F(ThumbnailCacheTest, AMissingOriginalGivesNoThumbnailAndWritesNothing) {
    Photo p = photoOf(QStringLiteral("g.jpg"), 64, 48);
    ASSERT_TRUE(QFile::remove(p.path));
    EXPECT_FALSE(Thumbnailer::cachedThumbnail(p));
    EXPECT_FALSE(Thumbnailer::makeThumbnail(p, brighter()));
    // A failed attempt must not leave an empty or partial file behind in the cache.
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ThumbnailCacheTest, AIMaskAdjustmentsShowInTheEditedThumbnail) {
    // A detector that finds the whole photo as the subject.
    class WholePhoto : public AIMaskDetector {
    public:
        Image makeMask(AIMaskKind, const QString&) override {
            // The mask has one channel and is 16 x 16 whatever the photo's size, so it has to be
            // fitted to the 200 x 150 photo when it is applied.
            Image m(16, 16, 1);
            for (std::size_t i = 0; i < m.floatCount(); ++i) m.mutableData()[i] = 1.0f;
            return m;
        }
    };
    const auto previous = AIMaskDetector::instance();
    AIMaskDetector::setInstance(std::make_shared<WholePhoto>());
    const Photo p = photoOf(QStringLiteral("h.jpg"), 200, 150);
    EditRecipe recipe;
    Mask subject(QStringLiteral("subject"));
    subject.exposure = 1;
    recipe.masks = {subject};
    const auto plain = Thumbnailer::cachedThumbnail(p);
    const auto edited = Thumbnailer::makeThumbnail(p, recipe);
    // The detector is shared by the whole process. It is put back before the ASSERT below, which
    // returns at once on failure and would leave WholePhoto in place for later tests.
    AIMaskDetector::setInstance(previous);
    ASSERT_TRUE(plain && edited);
    EXPECT_GT(meanRed(*edited), 1.3 * meanRed(*plain));
}
