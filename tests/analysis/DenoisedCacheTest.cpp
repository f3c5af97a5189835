#include "analysis/DenoisedCache.h"
#include "fixtures/FixtureImages.h"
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
#include <thread>

using namespace lumivale;

namespace {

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

QString photo(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(fixtures::writeJPEG(path, 16, 16));
    return path;
}

QString hashName(const QString& key) {
    const QByteArray bytes = key.toUtf8();
    return QString::number(fnv1a64(std::string_view(bytes.constData(), std::size_t(bytes.size()))), 16) + ".heic";
}

} // namespace

TEST(DenoisedCache, EntryNamesHashPathSizeAndWholeSeconds) {
    EXPECT_EQ(DenoisedCache::folder(), AppPaths::appFolder() + "/Denoised");
    EXPECT_EQ(DenoisedCache::entryURL("/photos/a.dng", 1234, 1700000000.75),
              DenoisedCache::folder() + "/" + hashName("/photos/a.dng|1234|1700000000"));
    EXPECT_EQ(DenoisedCache::entryURL("/p/x", 1, -1.5), DenoisedCache::folder() + "/" + hashName("/p/x|1|-1"));
    EXPECT_EQ(DenoisedCache::entryURL("/p/x", 1, std::nan("")), DenoisedCache::entryURL("/p/x", 1, 0));
    EXPECT_EQ(DenoisedCache::entryURL("/p/x", 1, 1e300), DenoisedCache::folder() + "/" + hashName("/p/x|1|9223372036854775807"));
    // Hashes with leading zero digits give shorter names.
    bool shortSeen = false;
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
    const double time = double(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(DenoisedCache::url(path), DenoisedCache::entryURL(path, info.size(), time));
    EXPECT_EQ(DenoisedCache::url(dir.path() + "/sub/../a.jpg"), DenoisedCache::url(path));
    EXPECT_EQ(DenoisedCache::url(dir.filePath("missing.jpg")), DenoisedCache::entryURL(dir.filePath("missing.jpg"), 0, 0));
}

TEST(DenoisedCache, StoredImagesComeBackAtAnySize) {
    QTemporaryDir dir;
    const QString path = photo(dir, "b.jpg");
    EXPECT_FALSE(DenoisedCache::image(path, 64, 48));
    ASSERT_NO_THROW(DenoisedCache::store(flat(64, 48, 0.2f, 0.5f, 1.7f), path));
    EXPECT_TRUE(QFileInfo::exists(DenoisedCache::url(path)));
    for (const auto& [w, h] : {std::pair{64, 48}, {40, 30}, {32, 24}, {16, 12}, {8, 6}, {5, 5}, {100, 10}}) {
        const auto image = DenoisedCache::image(path, w, h);
        ASSERT_TRUE(image) << w << "x" << h;
        EXPECT_EQ(image->width(), w);
        EXPECT_EQ(image->height(), h);
        EXPECT_EQ(image->extent().x, 0);
        const float* p = image->pixel(w / 2, h / 2);
        EXPECT_NEAR(p[0], 0.2f, 0.02f);
        EXPECT_NEAR(p[1], 0.5f, 0.03f);
        EXPECT_NEAR(p[2], 1.0f, 0.05f); // clamped to 1 when stored
    }
    EXPECT_FALSE(DenoisedCache::image(path, 0, 10));
    EXPECT_FALSE(DenoisedCache::image(path, std::nan(""), 10));
}

TEST(DenoisedCache, StoringAgainReplacesTheReducedCopies) {
    QTemporaryDir dir;
    const QString path = photo(dir, "c.jpg");
    DenoisedCache::store(flat(64, 48, 0.8f, 0.1f, 0.1f), path);
    ASSERT_TRUE(DenoisedCache::image(path, 16, 12)); // builds the quarter-size copy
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
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8));
    EXPECT_TRUE(QFileInfo::exists(old));
}

TEST(DenoisedCache, RemoveDeletesTheEntryAndToleratesAbsence) {
    QTemporaryDir dir;
    const QString path = photo(dir, "e.jpg");
    DenoisedCache::store(flat(32, 32, 0.5f, 0.5f, 0.5f), path);
    ASSERT_TRUE(DenoisedCache::image(path, 8, 8));
    DenoisedCache::remove(path);
    EXPECT_FALSE(QFileInfo::exists(DenoisedCache::url(path)));
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8));
    EXPECT_NO_THROW(DenoisedCache::remove(path));
    EXPECT_NO_THROW(DenoisedCache::remove(dir.filePath("never-there.jpg")));
}

TEST(DenoisedCache, AnEntryFoundBeforeItsFileMovedCanStillBeDeleted) {
    QTemporaryDir dir;
    const QString path = photo(dir, "f.jpg");
    DenoisedCache::store(flat(32, 32, 0.5f, 0.5f, 0.5f), path);
    ASSERT_TRUE(DenoisedCache::image(path, 8, 8)); // a reduced copy is now held in memory
    const QString entry = DenoisedCache::url(path);
    const QString moved = dir.filePath("elsewhere.jpg");
    ASSERT_TRUE(QFile::rename(path, moved));
    EXPECT_NE(DenoisedCache::url(path), entry); // the key no longer reaches the entry
    DenoisedCache::removeEntry(entry);
    EXPECT_FALSE(QFileInfo::exists(entry));
    ASSERT_TRUE(QFile::rename(moved, path));
    EXPECT_FALSE(DenoisedCache::image(path, 8, 8)); // neither the file nor the copy in memory is left
    EXPECT_NO_THROW(DenoisedCache::removeEntry(entry));
}

TEST(DenoisedCache, UnreadableEntriesGiveNothing) {
    QTemporaryDir dir;
    const QString path = photo(dir, "f.jpg");
    ASSERT_TRUE(QDir().mkpath(DenoisedCache::folder()));
    QFile entry(DenoisedCache::url(path));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("not a HEIF file at all");
    entry.close();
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
            for (int i = 0; i < 6; ++i) {
                const int w = 4 + 4 * ((t + i) % 8);
                const auto image = DenoisedCache::image(path, w, w);
                if (image && (image->width() != w || image->height() != w)) ++wrongSize;
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 3; ++i) DenoisedCache::store(flat(64, 48, 0.1f * i, 0.2f, 0.3f), path);
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrongSize, 0);
    EXPECT_TRUE(DenoisedCache::image(path, 16, 12));
}
