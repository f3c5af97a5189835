/*
 * Runs the thumbnailer on pictures written to temporary folders and examines what comes back.
 * Reading is tried with the last argument both ways: false lets a raw file's embedded preview
 * serve, true rules it out. The JPEG writers are checked by decoding their output, and the
 * full-size writer must yield the same pixels as reading the whole picture and then writing it.
 * The corner string "red green blue grey" tells that a picture is upright and not mirrored.
 */
#include "fixtures/FixtureImages.h"
#include "fixtures/ImageChecks.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/BitmapDecoder.h"
#include "imageio/ColorProfile.h"
#include "render/Thumbnailer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace lumivale;
using namespace lumivale::fixtures;

TEST(Thumbnailer, DownsampledImageHitsTheMaximumAndNeverEnlarges) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.jpg"), small = dir.filePath("small.jpg");
    ASSERT_TRUE(writeJPEG(big, 1200, 800));
    ASSERT_TRUE(writeJPEG(small, 300, 200));
    for (bool always : {false, true}) {
        // The limit applies to the long side: 1200 x 800 becomes 480 wide and 800 x 480 / 1200 =
        // 320 high.
        const auto a = Thumbnailer::downsampledImage(big, 480, always);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->width(), 480);
        EXPECT_EQ(a->height(), 320);
        EXPECT_EQ(cornerRegions(*a), "red green blue grey");
        const auto b = Thumbnailer::downsampledImage(small, 480, always);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width(), 300);
        EXPECT_EQ(b->height(), 200);
    }
}

TEST(Thumbnailer, OrientationComesBackUpright) {
    QTemporaryDir dir;
    ExifFields exif;
    // EXIF orientation 6 needs a quarter turn for display, so the stored 600 x 400 is 400 x 600
    // upright. The limit of 120 then falls on the height, giving 80 x 120.
    exif.orientation = 6;
    const QString jpeg = dir.filePath("turned.jpg");
    ASSERT_TRUE(writeJPEG(jpeg, 600, 400, exif));
    DngOptions o;
    o.exif.orientation = 6;
    // A preview larger than the requested 120 can serve when the flag is false, while true
    // bypasses it, so both routes have to apply the turn.
    o.previewLongSide = 256;
    const QString raw = dir.filePath("turned.dng");
    ASSERT_TRUE(writeDNG(raw, o));
    for (const QString& path : {jpeg, raw})
        for (bool always : {false, true}) {
            const auto image = Thumbnailer::downsampledImage(path, 120, always);
            ASSERT_TRUE(image) << path.toStdString();
            EXPECT_EQ(image->width(), 80);
            EXPECT_EQ(image->height(), 120);
            EXPECT_EQ(cornerRegions(*image), "red green blue grey") << path.toStdString() << " " << always;
        }
}

TEST(Thumbnailer, EmbeddedPreviewServesOnlyWithoutTheAlwaysFlag) {
    QTemporaryDir dir;
    // Sensor data cut short: only the camera's preview can show this file.
    DngOptions o;
    o.previewLongSide = 256;
    o.keepData = 0.5;
    const QString path = dir.filePath("preview-only.dng");
    ASSERT_TRUE(writeDNG(path, o));
    const auto preview = Thumbnailer::downsampledImage(path, 200, false);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 200);
    EXPECT_EQ(cornerRegions(*preview), "red green blue grey");
    // With the flag set the preview may not stand in, and the shortened sensor data cannot be
    // developed, so the result is empty.
    EXPECT_FALSE(Thumbnailer::downsampledImage(path, 200, true));
    // Asked for more than the preview holds, the smaller preview still beats nothing.
    const auto larger = Thumbnailer::downsampledImage(path, 480, false);
    ASSERT_TRUE(larger);
    // The preview keeps its own 256 pixels and is not enlarged towards 480.
    EXPECT_EQ(larger->width(), 256);
}

TEST(Thumbnailer, RawWithoutUsablePreviewIsDeveloped) {
    QTemporaryDir dir;
    DngOptions o;
    // A 64 pixel preview is too small for the 300 asked for below. A result 300 wide must
    // therefore come from the sensor data, even though the flag is false.
    o.previewLongSide = 64;
    const QString path = dir.filePath("a.dng");
    ASSERT_TRUE(writeDNG(path, o));
    const auto image = Thumbnailer::downsampledImage(path, 300, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 300);
    EXPECT_EQ(image->height(), 200);
    EXPECT_EQ(cornerRegions(*image), "red green blue grey");
}

TEST(Thumbnailer, UnreadableFilesGiveNothing) {
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // QFile buffers its writes, so the file is closed before the thumbnailer opens it by name.
    text.close();
    QFile fakeRaw(dir.filePath("fake.nef"));
    ASSERT_TRUE(fakeRaw.open(QIODevice::WriteOnly));
    fakeRaw.write(QByteArray(50000, '\x11'));
    fakeRaw.close();
    const QString good = dir.filePath("good.jpg");
    ASSERT_TRUE(writeJPEG(good, 40, 30));
    for (bool always : {false, true}) {
        EXPECT_FALSE(Thumbnailer::downsampledImage(text.fileName(), 100, always));
        EXPECT_FALSE(Thumbnailer::downsampledImage(fakeRaw.fileName(), 100, always));
        EXPECT_FALSE(Thumbnailer::downsampledImage(dir.filePath("missing.jpg"), 100, always));
        // This file is readable, so only the zero size can make the call fail.
        EXPECT_FALSE(Thumbnailer::downsampledImage(good, 0, always));
    }
}

TEST(Thumbnailer, WriteJpegReplacesTheFileWithAReadablePicture) {
    QTemporaryDir dir;
    const QString source = dir.filePath("scene.png");
    ASSERT_TRUE(writePNG(source, 120, 80, 16));
    const auto image = BitmapDecoder::decode(source);
    ASSERT_TRUE(image);
    const QString out = dir.filePath("thumb.jpg");
    ASSERT_TRUE(writeJPEG(out, 10, 10)); // an older file in the way
    for (double quality : {0.8, 0.95}) { // colour subsampled, and full colour resolution
        ASSERT_TRUE(Thumbnailer::writeJPEG(*image, out, quality));
        const auto back = BitmapDecoder::decode(out);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width(), 120);
        EXPECT_EQ(back->height(), 80); // more rows than the encoder converts at a time
        EXPECT_EQ(cornerRegions(*back), "red green blue grey");
        // Corner names alone would let a colour shift through, so one region is also measured, at
        // both qualities.
        EXPECT_LT(relativeError(colourAt(*back, rightU, bottomV), rightU, bottomV), 0.05) << quality;
    }
    // The two files are scene.png and thumb.jpg. The count has to come before the calls below,
    // which add another file to the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left behind

    Image grey(30, 20, 1);
    EXPECT_TRUE(Thumbnailer::writeJPEG(grey, dir.filePath("grey.jpg"), 0.5));
    EXPECT_FALSE(Thumbnailer::writeJPEG(*image, dir.filePath("no/such/folder/x.jpg"), 0.8));
    EXPECT_FALSE(Thumbnailer::writeJPEG(Image(), dir.filePath("empty.jpg"), 0.8));
    // JPEG stores each side in 16 bits, so a width of 70000 cannot be written.
    EXPECT_FALSE(Thumbnailer::writeJPEG(Image(70000, 2, 1), dir.filePath("wide.jpg"), 0.8)); // past JPEG's limit
    EXPECT_FALSE(QFile::exists(dir.filePath("wide.jpg")));
}

TEST(Thumbnailer, FullSizeJpegHoldsThePictureWriteJpegWrites) {
    QTemporaryDir dir;
    ExifFields turned;
    turned.orientation = 6;
    // Heights around the encoder's bands of 64 rows and strips of 256, up to more strips than there are
    // restart marker numbers, so that HEIF files meet short last bands and strips.
    struct Case {
        // The tall case has 2330 rows, nine strips of 256 and a last one of 26, so ten strips
        // share JPEG's eight restart marker numbers. The case with 131 rows leaves 3 after two
        // bands of 64. The exif and icc fields reach only the HEIC writer.
        const char* name;
        int width, height, bits;
        ExifFields exif;
        QByteArray icc;
    } cases[] = {
        {"srgb8.heic", 96, 64, 8, {}, {}},
        {"p3-10bit.heic", 90, 131, 10, {}, ColorProfile::displayP3Profile()},
        {"turned.heic", 130, 70, 8, turned, wideGamutProfile()},
        {"short.heic", 40, 30, 8, {}, {}},
        {"tall.heic", 24, 2330, 8, {}, {}},
        {"scene.png", 120, 80, 16, {}, {}},
    };
    for (const Case& c : cases) {
        const QString source = dir.filePath(c.name);
        const bool made = QString(c.name).endsWith(".png") ? writePNG(source, c.width, c.height, c.bits)
                                                           : writeHEIC(source, c.width, c.height, c.exif, c.icc, c.bits);
        ASSERT_TRUE(made) << c.name;
        const QString streamed = dir.filePath(QString("streamed-%1.jpg").arg(c.name));
        const QString whole = dir.filePath(QString("whole-%1.jpg").arg(c.name));
        // The largest int as the limit means no shrinking, which makes this the full-size
        // reference for both qualities.
        const auto image = Thumbnailer::downsampledImage(source, std::numeric_limits<int>::max(), true);
        ASSERT_TRUE(image) << c.name;
        for (double quality : {0.8, 0.9}) {
            ASSERT_TRUE(Thumbnailer::writeFullSizeJPEG(source, streamed, quality)) << c.name;
            ASSERT_TRUE(Thumbnailer::writeJPEG(*image, whole, quality)) << c.name;
            // Decoded pixels are compared, not file bytes, so the two files may differ in how
            // their coded data is laid out.
            const auto ours = BitmapDecoder::decode(streamed), reference = BitmapDecoder::decode(whole);
            ASSERT_TRUE(ours && reference) << c.name;
            // Must stay a fatal check before the comparison: std::equal reads as many floats from
            // the reference as ours holds, and would run past the end of a smaller one.
            ASSERT_EQ(ours->extent(), reference->extent()) << c.name;
            EXPECT_TRUE(std::equal(ours->data(), ours->data() + ours->floatCount(), reference->data()))
                << c.name << " at " << quality;
        }
    }
    EXPECT_FALSE(Thumbnailer::writeFullSizeJPEG(dir.filePath("missing.heic"), dir.filePath("x.jpg"), 0.9));
    QFile broken(dir.filePath("broken.heic"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Relies on the loop above having written srgb8.heic to this folder.
    QFile whole(dir.filePath("srgb8.heic"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    broken.write(whole.readAll().left(200)); // the header without the coded picture
    broken.close();
    EXPECT_FALSE(Thumbnailer::writeFullSizeJPEG(broken.fileName(), dir.filePath("broken.jpg"), 0.9));
    // A failed write must not leave a partial JPEG under the target name.
    EXPECT_FALSE(QFile::exists(dir.filePath("broken.jpg")));
    // The source is good this time, so the failure comes from the folder that does not exist.
    EXPECT_FALSE(Thumbnailer::writeFullSizeJPEG(dir.filePath("srgb8.heic"), dir.filePath("no/such/folder/x.jpg"), 0.9));
}
