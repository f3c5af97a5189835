/*
 * Checks a disk cache that keeps one HEIF file per photo and serves it at requested sizes through
 * reduced copies held in memory. An entry's name is a hash of the photo's path, size and
 * modification time, so a test first writes a real JPEG, then stores a picture for it, and a
 * changed time leads to a different entry. The photos lie in a temporary folder, but the entries
 * land in the shared application folder, which is why tests delete entries themselves. The sweep
 * test works on a folder of its own.
 */
#include "analysis/DenoisedCache.h"
#include "catalog/RelocationFollower.h"
#include "fixtures/FixtureImages.h"
#include "imageio/HeifCodec.h"
#include "support/AppPaths.h"
#include "support/Fnv1a.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace lumivale;

namespace {

// Fills an opaque RGBA picture with one colour, treating the pixels as w * h groups of four floats
// with no gap between rows. Values are written as given, so a test can pass one above 1.
Image flat(int w, int h, float r, float g, float b) {
    Image image(w, h, 4);
    float* p = image.mutableData();
    for (int i = 0; i < w * h; ++i) {
        p[i * 4] = r;
        p[i * 4 + 1] = g;
        p[i * 4 + 2] = b;
        p[i * 4 + 3] = 1;
    }
    return image;
}

// The photo's 16 by 16 pixels are unrelated to the pictures stored for it; just its path, size and
// time matter here. The check is an EXPECT because a fatal gtest assertion cannot stand in a
// function that returns a value.
QString photo(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(fixtures::writeJPEG(path, 16, 16));
    return path;
}

// Builds the expected name separately from the cache: the 64-bit FNV-1a hash of the UTF-8 key in
// base 16, without zero padding.
QString hashName(const QString& key) {
    const QByteArray bytes = key.toUtf8();
    return QString::number(fnv1a64(std::string_view(bytes.constData(), std::size_t(bytes.size()))), 16) + ".heic";
}

} // namespace

TEST(DenoisedCache, EntryNamesHashPathSizeAndWholeSeconds) {
    EXPECT_EQ(DenoisedCache::folder(), AppPaths::appFolder() + "/Denoised");
    // The key is path, byte size and seconds joined by bars. Here the fraction .75 is dropped.
    EXPECT_EQ(DenoisedCache::entryURL("/photos/a.dng", 1234, 1700000000.75),
              DenoisedCache::folder() + "/" + hashName("/photos/a.dng|1234|1700000000"));
    // Seconds are cut toward zero, so -1.5 becomes -1 and not -2.
    EXPECT_EQ(DenoisedCache::entryURL("/p/x", 1, -1.5), DenoisedCache::folder() + "/" + hashName("/p/x|1|-1"));
    // A time that is not a number counts as 0, and one too large for 64 bits stops at the largest
    // value, so every double here still gives a definite key.
    EXPECT_EQ(DenoisedCache::entryURL("/p/x", 1, std::nan("")), DenoisedCache::entryURL("/p/x", 1, 0));
    EXPECT_EQ(DenoisedCache::entryURL("/p/x", 1, 1e300), DenoisedCache::folder() + "/" + hashName("/p/x|1|9223372036854775807"));
    // Hashes with leading zero digits give shorter names.
    bool shortSeen = false;
    // A full hash has 16 digits and ".heic" adds 5, so a name under 21 characters had a leading
    // zero dropped. About one hash in 16 does, so 400 sizes are ample to meet one.
    for (int size = 0; size < 400 && !shortSeen; ++size) {
        const QString name = QFileInfo(DenoisedCache::entryURL("/p/y", size, 0)).fileName();
        EXPECT_EQ(name, hashName(QString("/p/y|%1|0").arg(size)));
        shortSeen = name.size() < 16 + 5;
        if (shortSeen) {
            EXPECT_FALSE(name.startsWith('0'));
        }
    }
    EXPECT_TRUE(shortSeen);
}

TEST(DenoisedCache, UrlReadsTheFileAsItIsNow) {
    QTemporaryDir dir;
    const QString path = photo(dir, "a.jpg");
    const QFileInfo info(path);
    // The milliseconds stay in this value; entryURL drops them, so both sides agree to the whole
    // second.
    const double time = double(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(DenoisedCache::url(path), DenoisedCache::entryURL(path, info.size(), time));
    // Both spellings must reach one key, although the folder sub is never created.
    EXPECT_EQ(DenoisedCache::url(dir.path() + "/sub/../a.jpg"), DenoisedCache::url(path));
    // A missing photo is no error: it is keyed with size 0 and time 0.
    EXPECT_EQ(DenoisedCache::url(dir.filePath("missing.jpg")), DenoisedCache::entryURL(dir.filePath("missing.jpg"), 0, 0));
}

TEST(DenoisedCache, StoredImagesComeBackAtAnySize) {
    QTemporaryDir dir;
    const QString path = photo(dir, "b.jpg");
    EXPECT_FALSE(DenoisedCache::image(path, 64, 48));
    ASSERT_NO_THROW(DenoisedCache::store(flat(64, 48, 0.2f, 0.5f, 1.7f), path));
    EXPECT_TRUE(QFileInfo::exists(DenoisedCache::url(path)));
    // 40 of 64 is a ratio above one half, 32, 16 and 8 hit the ratios 0.5, 0.25 and 0.125 exactly,
    // and 5 lies below them. The last two requests also change the proportions, and 100 is wider
    // than the stored picture; the result still has exactly the requested size.
    for (const auto& [w, h] : {std::pair{64, 48}, {40, 30}, {32, 24}, {16, 12}, {8, 6}, {5, 5}, {100, 10}}) {
        const auto image = DenoisedCache::image(path, w, h);
        ASSERT_TRUE(image) << w << "x" << h;
        EXPECT_EQ(image->width(), w);
        EXPECT_EQ(image->height(), h);
        EXPECT_EQ(image->extent().x, 0);
        // A flat picture keeps its colour at every scale, so one centre pixel is enough. The
        // tolerances leave room for encoding and scaling.
        const float* p = image->pixel(w / 2, h / 2);
        EXPECT_NEAR(p[0], 0.2f, 0.02f);
        EXPECT_NEAR(p[1], 0.5f, 0.03f);
        EXPECT_NEAR(p[2], 1.0f, 0.05f); // clamped to 1 when stored
    }
    // A zero or undefined size gives an empty result, even though the entry exists.
    EXPECT_FALSE(DenoisedCache::image(path, 0, 10));
    EXPECT_FALSE(DenoisedCache::image(path, std::nan(""), 10));
}

TEST(DenoisedCache, StoringAgainReplacesTheReducedCopies) {
    QTemporaryDir dir;
    const QString path = photo(dir, "c.jpg");
    DenoisedCache::store(flat(64, 48, 0.8f, 0.1f, 0.1f), path);
    ASSERT_TRUE(DenoisedCache::image(path, 16, 12)); // builds the quarter-size copy
    // The photo itself is untouched, so this store has the same key as the first. A quarter-size
    // copy left from before would still answer the next request, and in red instead of blue.
    DenoisedCache::store(flat(64, 48, 0.1f, 0.1f, 0.8f), path);
    const auto image = DenoisedCache::image(path, 16, 12);
    ASSERT_TRUE(image);
    EXPECT_GT(image->pixel(8, 6)[2], 0.6f);
    EXPECT_LT(image->pixel(8, 6)[0], 0.3f);
}

TEST(DenoisedCache, AChangedPhotoNoLongerFindsItsEntry) {
    QTemporaryDir dir;
    const QString path = photo(dir, "d.jpg");
    DenoisedCache::store(flat(32, 32, 0.5f, 0.5f, 0.5f), path);
    const QString old = DenoisedCache::url(path);
    ASSERT_TRUE(DenoisedCache::image(path, 8, 8));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The shift must exceed one second, because the key holds whole seconds. An hour ahead surely
    // gives another name.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8));
    // The lookup just misses under the new key; it does not delete the file stored under the old
    // one.
    EXPECT_TRUE(QFileInfo::exists(old));
}

TEST(DenoisedCache, RemoveDeletesTheEntryAndToleratesAbsence) {
    QTemporaryDir dir;
    const QString path = photo(dir, "e.jpg");
    DenoisedCache::store(flat(32, 32, 0.5f, 0.5f, 0.5f), path);
    ASSERT_TRUE(DenoisedCache::image(path, 8, 8));
    DenoisedCache::remove(path);
    // The photo still exists unchanged, so url names the same entry as before the removal.
    EXPECT_FALSE(QFileInfo::exists(DenoisedCache::url(path)));
    // This would still succeed if the reduced copy built above had outlived the file.
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8));
    EXPECT_NO_THROW(DenoisedCache::remove(path));
    EXPECT_NO_THROW(DenoisedCache::remove(dir.filePath("never-there.jpg")));
}

TEST(DenoisedCache, AnEntryFoundBeforeItsFileMovedCanStillBeDeleted) {
    QTemporaryDir dir;
    const QString path = photo(dir, "f.jpg");
    DenoisedCache::store(flat(32, 32, 0.5f, 0.5f, 0.5f), path);
    ASSERT_TRUE(DenoisedCache::image(path, 8, 8)); // a reduced copy is now held in memory
    // The name has to be taken while the photo is in place, since it depends on the file's size
    // and time.
    const QString entry = DenoisedCache::url(path);
    const QString moved = dir.filePath("elsewhere.jpg");
    ASSERT_TRUE(QFile::rename(path, moved));
    // With nothing at the old path, url now uses size 0 and time 0.
    EXPECT_NE(DenoisedCache::url(path), entry); // the key no longer reaches the entry
    // Takes the entry's own path instead of the photo's, so it works without the photo.
    DenoisedCache::removeEntry(entry);
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Renaming keeps size and modification time, so moving the photo back restores the old key.
    // The lookup below would then find whatever was left on disk or in memory.
    ASSERT_TRUE(QFile::rename(moved, path));
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8)); // neither the file nor the copy in memory is left
    EXPECT_NO_THROW(DenoisedCache::removeEntry(entry));
}

// A folder relocation: the catalog tells the installed follower where each photo file went.
TEST(DenoisedCache, EntriesFollowTheirPhotosToTheirNewPlace) {
    QTemporaryDir dir;
    // The entries below are written by hand and not through store, so the folder must be made
    // first.
    ASSERT_TRUE(QDir().mkpath(DenoisedCache::folder()));
    ASSERT_TRUE(QDir(dir.path()).mkpath("New"));
    // Size and time are noted at the old place beforehand, because the old entry's name can be
    // rebuilt from them even when the photo is no longer there.
    const auto recorded = [](const QString& path) {
        const QFileInfo info(path);
        return std::pair(info.size(), info.lastModified());
    };
    // Names the entry from the recorded values and never looks at the file, unlike url.
    const auto entryOf = [](const QString& path, const std::pair<qint64, QDateTime>& record) {
        return DenoisedCache::entryURL(path, record.first, record.second.toMSecsSinceEpoch() / 1000.0);
    };
    const QString a = photo(dir, "a.jpg"), b = photo(dir, "b.jpg");
    const auto aRecord = recorded(a), bRecord = recorded(b);
    ASSERT_TRUE(QFile::copy(a, dir.filePath("New/a.jpg")));
    ASSERT_TRUE(QFile::copy(b, dir.filePath("New/b.jpg")));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Plain text will do as content: following a photo renames its entry without decoding it.
    ASSERT_TRUE(write(entryOf(a, aRecord), "denoised a"));
    ASSERT_TRUE(write(entryOf(b, bRecord), "denoised b"));
    // Gives b an entry at its new place already, so that following it meets a name in use.
    ASSERT_TRUE(write(DenoisedCache::url(dir.filePath("New/b.jpg")), "newer b"));
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Goes through the general follower, which shows that the cache is connected to it; the calls
    // below address the cache directly.
    RelocationFollower::follow(a, aRecord.first, aRecord.second, dir.filePath("New/a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(entryOf(a, aRecord)));
    // The new name comes from the copied photo's own size and time, which url reads from the file.
    EXPECT_EQ(read(DenoisedCache::url(dir.filePath("New/a.jpg"))), "denoised a");

    DenoisedCache::follow(b, bRecord.first, bRecord.second, dir.filePath("New/b.jpg"));
    EXPECT_EQ(read(entryOf(b, bRecord)), "denoised b"); // the new name was taken: nothing moves
    EXPECT_EQ(read(DenoisedCache::url(dir.filePath("New/b.jpg"))), "newer b");

    // A photo without an entry, and one whose entry keeps its name, change nothing.
    const QString c = photo(dir, "c.jpg");
    const auto cRecord = recorded(c);
    EXPECT_NO_THROW(DenoisedCache::follow(c, cRecord.first, cRecord.second, dir.filePath("New/c.jpg")));
    EXPECT_FALSE(QFileInfo::exists(DenoisedCache::url(dir.filePath("New/c.jpg"))));
    // Old and new place are the same here, so source and target are one file, which has to survive
    // with its content.
    DenoisedCache::follow(dir.filePath("New/b.jpg"), recorded(dir.filePath("New/b.jpg")).first,
                          recorded(dir.filePath("New/b.jpg")).second, dir.filePath("New/b.jpg"));
    EXPECT_EQ(read(DenoisedCache::url(dir.filePath("New/b.jpg"))), "newer b");
    // These entries lie outside the temporary folder and would remain after the test.
    for (const QString& path : {entryOf(b, bRecord), DenoisedCache::url(dir.filePath("New/a.jpg")),
                                DenoisedCache::url(dir.filePath("New/b.jpg"))})
        QFile::remove(path);
}

TEST(DenoisedCache, UnreadableEntriesGiveNothing) {
    QTemporaryDir dir;
    const QString path = photo(dir, "f.jpg");
    ASSERT_TRUE(QDir().mkpath(DenoisedCache::folder()));
    // The text goes under the very name the lookup computes, so the lookup finds a file and fails
    // at decoding it.
    QFile entry(DenoisedCache::url(path));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("not a HEIF file at all");
    entry.close();
    // One small and one large request: both give an empty result, and neither throws.
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8));
    EXPECT_FALSE(DenoisedCache::image(path, 100, 100));
    DenoisedCache::remove(path);
}

TEST(DenoisedCache, ReadersAndAWriterMayOverlap) {
    QTemporaryDir dir;
    const QString path = photo(dir, "g.jpg");
    DenoisedCache::store(flat(64, 48, 0.3f, 0.3f, 0.3f), path);
    std::atomic<int> wrongSize{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // t is captured by value because the loop changes it while the threads start. The rest
            // is captured by reference and outlives them, since they are joined before the test
            // ends.
            for (int i = 0; i < 6; ++i) {
                // Widths run from 4 to 32 in steps of 4, so at ratios of 0.5 and below against the
                // stored 64. For t = 3 the sum reaches 8 at i = 5 and wraps to a width of 4.
                const int w = 4 + 4 * ((t + i) % 8);
                const auto image = DenoisedCache::image(path, w, w);
                // A reader may get nothing while the entry is being replaced; a picture of the
                // wrong size is what counts as an error.
                if (image && (image->width() != w || image->height() != w)) ++wrongSize;
            }
        });
    threads.emplace_back([&] {
        // All three stores share one key, so each replaces the entry the readers are using.
        for (int i = 0; i < 3; ++i) DenoisedCache::store(flat(64, 48, 0.1f * i, 0.2f, 0.3f), path);
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrongSize, 0);
    // Once the threads are done the entry must be readable, whatever the readers met on the way.
    EXPECT_TRUE(DenoisedCache::image(path, 16, 12));
}

TEST(DenoisedCache, RequestsPickTheirLevelByWidthRatio) {
    // Level n is a copy at 1 / 2^n of the full width. An exact fit takes the smaller copy, so 0.5
    // gives level 1, while 0.51 needs the full size because the half would have to be enlarged.
    // Level 3 is the smallest, so 0.001 stays there.
    const std::pair<double, int> cases[] = {{0.51, 0}, {0.5, 1}, {0.26, 1}, {0.25, 2}, {0.13, 2}, {0.125, 3}, {0.1, 3}, {0.001, 3}};
    for (const auto& [ratio, level] : cases) EXPECT_EQ(DenoisedCache::levelFor(ratio), level) << ratio;
    // An undefined ratio falls back to the full size.
    EXPECT_EQ(DenoisedCache::levelFor(std::nan("")), 0);
}

TEST(DenoisedCache, ReducedCopiesHaveFlooredSizesAndAreHalfFloats) {
    QTemporaryDir dir;
    const QString even = photo(dir, "even.jpg"), odd = photo(dir, "odd.jpg");
    DenoisedCache::store(flat(1200, 800, 0.3f, 0.5f, 0.7f), even);
    DenoisedCache::store(flat(1201, 801, 0.3f, 0.5f, 0.7f), odd);

    // A requested size, the level it should use, and the size of the copy then held for that
    // level.
    struct Request {
        int width, height, level, copyWidth, copyHeight;
    };
    // 600 is a ratio of exactly 0.5, 300 of 0.25, 150 of 0.125, 120 of 0.1, 612 of 0.51.
    const Request requests[] = {{600, 400, 1, 600, 400}, {300, 200, 2, 300, 200}, {150, 100, 3, 150, 100},
                                {120, 80, 3, 150, 100}, {100, 100, 3, 150, 100}};
    for (const Request& r : requests) {
        // The level follows from the width alone: 100 by 100 has a ratio of 100 / 1200 = 0.083, so
        // it is made from the 150 by 100 copy and stretched to a square.
        const auto image = DenoisedCache::image(even, r.width, r.height);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->extent(), (Extent{0, 0, r.width, r.height}));
        EXPECT_EQ(DenoisedCache::copySize(even, r.level), (std::pair{r.copyWidth, r.copyHeight})) << r.width;
        // A half float holds the stored 10-bit values to better than a thousandth.
        EXPECT_NEAR(image->pixel(r.width / 2, r.height / 2)[1], 0.5f, 0.01f);
    }
    // The requests above left copies at all three levels. They must go first, or the check that a
    // full-size request makes none would fail.
    DenoisedCache::evictScaled(even);
    ASSERT_TRUE(DenoisedCache::image(even, 612, 408));
    for (int level = 1; level <= 3; ++level) EXPECT_FALSE(DenoisedCache::copySize(even, level)) << level;

    // 300 / 1201 is just under 0.25, which gives level 2. A quarter of 1201 by 801 is 300.25 by
    // 200.25, floored to 300 by 200.
    ASSERT_TRUE(DenoisedCache::image(odd, 300, 200));
    EXPECT_EQ(DenoisedCache::copySize(odd, 2), (std::pair{300, 200}));
    DenoisedCache::remove(even);
    DenoisedCache::remove(odd);
}

TEST(DenoisedCache, EntriesWithAndWithoutBandsServeTheHalfSizeReadAheadAndTheFullSize) {
    QTemporaryDir dir;
    const QString banded = photo(dir, "banded.jpg"), plain = photo(dir, "plain.jpg"), none = photo(dir, "none.jpg");
    DenoisedCache::store(flat(640, 480, 0.3f, 0.5f, 0.7f), banded);
    // An entry as earlier versions wrote it: the picture alone, no half-size copy beside it.
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    options.displayP3 = true;
    // Writes straight to the entry's name, going round store, so the file holds just this picture.
    ASSERT_TRUE(HeifCodec::write(DenoisedCache::url(plain), flat(640, 480, 0.3f, 0.5f, 0.7f), options));
    for (const QString& path : {banded, plain}) {
        // Empties the memory first, so that the copy checked next comes from reading the file
        // ahead.
        DenoisedCache::evictScaled(path);
        DenoisedCache::readAhead(path);
        EXPECT_EQ(DenoisedCache::copySize(path, 1), (std::pair{320, 240})) << path.toStdString();
        // 300 / 640 = 0.47 selects the half size, so this is scaled down from the 320 by 240 copy
        // just read.
        const auto image = DenoisedCache::image(path, 300, 225);
        ASSERT_TRUE(image) << path.toStdString();
        EXPECT_EQ(image->extent(), (Extent{0, 0, 300, 225}));
        EXPECT_NEAR(image->pixel(150, 110)[1], 0.5f, 0.01f) << path.toStdString();
        // The full size: the entry's bands stacked, or its one picture.
        const auto full = DenoisedCache::image(path, 640, 480);
        ASSERT_TRUE(full) << path.toStdString();
        // First, middle and last rows and one between them, so that a missing or misplaced band
        // would show.
        for (const int y : {0, 100, 240, 479})
            EXPECT_NEAR(full->pixel(320, y)[1], 0.5f, 0.01f) << path.toStdString() << " row " << y;
        DenoisedCache::remove(path);
    }
    DenoisedCache::readAhead(none); // no entry: nothing to read
    EXPECT_FALSE(DenoisedCache::copySize(none, 1));
}

// Parts of an entry's picture, at its full size from its file's tiles or from the full size in memory,
// and at another size from the copy that size reads, are those parts of the whole picture at that size.
TEST(DenoisedCache, PartsAreThoseOfTheWholePicture) {
    QTemporaryDir dir;
    const QString path = photo(dir, "parts.jpg"), none = photo(dir, "none.jpg");
    Image picture = flat(640, 480, 0.3f, 0.5f, 0.7f);
    // Red grows from 0.1 to 0.9 down the rows and blue likewise across the columns, so a part cut
    // from the wrong place has different values.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            picture.mutablePixel(x, y)[0] = 0.1f + 0.8f * float(y) / 479;
            picture.mutablePixel(x, y)[2] = 0.1f + 0.8f * float(x) / 639;
        }
    DenoisedCache::store(picture, path);
    // The part's rows count from its own top, while its extent tells where it lies in the whole.
    // The comparison is bit for bit, so a part may not differ even by rounding.
    const auto samePart = [](const Image& part, const Image& whole) {
        const Extent e = part.extent();
        for (int y = 0; y < e.height; ++y)
            if (std::memcmp(part.row(y), whole.pixel(e.x, e.y + y), part.floatsPerRow() * sizeof(float)) != 0) return false;
        return true;
    };
    // The order matters: with memory empty the first part has to come from the file. The full
    // picture is requested after it, and the next part can then come from memory.
    DenoisedCache::evictScaled(path);
    const Extent acrossTiles{150, 130, 300, 200};
    const auto fromFile = DenoisedCache::part(path, 640, 480, acrossTiles);
    const auto full = DenoisedCache::image(path, 640, 480); // now kept in memory
    const auto fromMemory = DenoisedCache::part(path, 640, 480, {0, 0, 640, 37});
    ASSERT_TRUE(fromFile && full && fromMemory);
    EXPECT_EQ(fromFile->extent(), acrossTiles);
    EXPECT_TRUE(samePart(*fromFile, *full));
    EXPECT_EQ(fromMemory->extent(), (Extent{0, 0, 640, 37}));
    EXPECT_TRUE(samePart(*fromMemory, *full));
    // The rectangle is in pixels of the 300 by 225 picture, not of the stored one. It ends exactly
    // at the bottom, 100 + 125 = 225, which is still allowed.
    const auto smaller = DenoisedCache::part(path, 300, 225, {10, 100, 200, 125});
    const auto smallerWhole = DenoisedCache::image(path, 300, 225);
    ASSERT_TRUE(smaller && smallerWhole);
    EXPECT_EQ(smaller->extent(), (Extent{10, 100, 200, 125}));
    EXPECT_TRUE(samePart(*smaller, *smallerWhole));
    // A part that sticks out is refused, not clipped: 400 + 81 = 481 is one row too many, and 600
    // + 41 = 641 one column too many. A part without height is refused as well.
    EXPECT_FALSE(DenoisedCache::part(path, 640, 480, {0, 400, 640, 81})); // past the bottom
    EXPECT_FALSE(DenoisedCache::part(path, 640, 480, {600, 0, 41, 10})); // past the right edge
    EXPECT_FALSE(DenoisedCache::part(path, 640, 480, {0, 10, 640, 0}));
    EXPECT_FALSE(DenoisedCache::part(none, 640, 480, {0, 0, 640, 10}));
    DenoisedCache::remove(path);
}

TEST(DenoisedCache, AHalfSizeReadGivesWhatItsHalfFloatCopyGivesLater) {
    QTemporaryDir dir;
    const QString path = photo(dir, "photo.jpg");
    // Values a half float cannot hold exactly, all over.
    Image picture(320, 240, 4);
    // Red rises along x, green along y, and blue jumps between hundredths: pixel (1, 1) gives (7 +
    // 13) % 101 = 20, so 0.2.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            float* p = picture.mutablePixel(x, y);
            p[0] = float(x) / 319;
            p[1] = float(y) / 239;
            p[2] = float((x * 7 + y * 13) % 101) / 100;
            p[3] = 1;
        }
    DenoisedCache::store(picture, path);

    // The half size as read ahead, and a smaller request made from it; then the same from the half floats
    // kept by a read for a quarter-size copy.
    DenoisedCache::evictScaled(path);
    DenoisedCache::readAhead(path);
    const auto read = DenoisedCache::image(path, 160, 120);
    // 150 / 320 = 0.47 still selects the half size, so this is scaled from the same pixels as the
    // request before it.
    const auto reduced = DenoisedCache::image(path, 150, 112);
    // Without this the copy from the read ahead would answer again, and both rounds would compare
    // the same data.
    DenoisedCache::evictScaled(path);
    // 80 / 320 = 0.25 asks for the quarter size.
    ASSERT_TRUE(DenoisedCache::image(path, 80, 60));
    const auto kept = DenoisedCache::image(path, 160, 120);
    const auto again = DenoisedCache::image(path, 150, 112);
    ASSERT_TRUE(read && kept && reduced && again);
    ASSERT_EQ(read->floatCount(), kept->floatCount());
    // Equality to the bit means that a picture does not depend on which request happened to fill
    // the memory first.
    EXPECT_EQ(std::memcmp(read->data(), kept->data(), read->floatCount() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(reduced->data(), again->data(), reduced->floatCount() * sizeof(float)), 0);
    DenoisedCache::remove(path);
}

namespace {

// Makes a file of a given length whose modification time stands for its last use, which is what
// the sweep goes by.
QString madeEntry(const QString& folder, const QString& name, qint64 bytes, const QDateTime& used) {
    const QString path = folder + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    // The bytes must reach the file before its time is set; writing them at close would set the
    // time to the present again.
    file.flush();
    file.setFileTime(used, QFileDevice::FileModificationTime);
    file.close();
    return path;
}

} // namespace

TEST(DenoisedCache, SweepDeletesOrphansLeftoversAndTheLeastRecentlyUsedAboveTheCap) {
    QTemporaryDir dir;
    const QString f = dir.path();
    // The same moment dates the files and is passed to each sweep, so the ages are exact however
    // long the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    const QString orphan = madeEntry(f, "a1.heic", 100, now.addDays(-1));
    const QString oldUnused = madeEntry(f, "b2.heic", 100, now.addDays(-30));
    const QString oldInUse = madeEntry(f, "c3.heic", 100, now.addDays(-40));
    const QString newUnused = madeEntry(f, "d4.heic", 100, now.addDays(-2));
    const QString newest = madeEntry(f, "e5.heic", 100, now.addDays(-1));
    const QString youngOrphan = madeEntry(f, "f6.heic", 100, now.addSecs(-60));
    const QString leftover = madeEntry(f, ".lumivale-abc.tmp", 50, now.addSecs(-7200));
    const QString writing = madeEntry(f, ".lumivale-def.tmp", 50, now.addSecs(-10));
    const QString other = madeEntry(f, "notes.txt", 10, now.addDays(-99));
    // Entries belonging to known photos. a1 and f6 are missing here and so count as orphans, but
    // f6 is one minute old and is spared for its age.
    const QSet<QString> mapped{oldUnused, oldInUse, newUnused, newest};
    const QSet<QString> inUse{oldInUse};

    // Under the cap only orphans and old leftovers go.
    auto result = DenoisedCache::sweep(f, mapped, inUse, 1000, now);
    // The orphan a1 with 100 bytes and the two-hour-old leftover with 50 make 150. The kept bytes
    // are the four mapped entries alone; the young orphan, the file being written and the text
    // file stay without being counted.
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(result.freedBytes, 150);
    EXPECT_EQ(result.keptBytes, 400);
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(leftover));
    for (const QString& p : {oldUnused, oldInUse, newUnused, newest, youngOrphan, writing, other})
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();

    // Above the cap the least recently used unused entries go, the one in use stays although it is oldest.
    result = DenoisedCache::sweep(f, mapped, inUse, 250, now);
    // 400 bytes against a cap of 250: dropping b2 leaves 300, dropping d4 leaves 200, and there
    // the sweep stops, so e5 stays. c3 is older than both but in use.
    EXPECT_EQ(result.removed, 2);
    EXPECT_FALSE(QFile::exists(oldUnused));
    EXPECT_FALSE(QFile::exists(newUnused));
    EXPECT_TRUE(QFile::exists(oldInUse));
    EXPECT_TRUE(QFile::exists(newest));

    // A cap that only entries in use exceed deletes nothing more.
    result = DenoisedCache::sweep(f, mapped, QSet<QString>{oldInUse, newest}, 0, now);
    // Even a cap of 0 does not touch entries in use, so the total may stay above the cap.
    EXPECT_EQ(result.removed, 0);
    EXPECT_EQ(result.keptBytes, 200);
}

TEST(DenoisedCache, ReadingAnEntryMarksItUsed) {
    QTemporaryDir dir;
    const QString p = photo(dir, "used.jpg");
    DenoisedCache::store(flat(64, 48, 0.2f, 0.2f, 0.2f), p);
    const QString entry = DenoisedCache::url(p);
    {
        // Dates the entry, not the photo, ten days back, so the key stays the same. The block
        // closes the file before the entry is read.
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(DenoisedCache::image(p, 64, 48));
    // The modification time serves as the time of last use, by which the sweep picks what to
    // delete. Without this update an often read entry would look old.
    EXPECT_GT(QFileInfo(entry).lastModified(), QDateTime::currentDateTime().addDays(-1));
    DenoisedCache::remove(p);
}
