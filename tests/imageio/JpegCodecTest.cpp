/*
 * Checks that image facts can be read from a JPEG file on disk wherever its headers lie, and that
 * unusable input gives no result. Each test writes a small fixture picture into a temporary
 * directory, rearranges or cuts its bytes with the two helpers, and saves the outcome under a new
 * name. The file reader is then compared with the known size and orientation, with the reader that
 * takes all the bytes, and with the probe and decode.
 */
#include "imageio/JpegCodec.h"

#include "fixtures/FixtureImages.h"
#include "imageio/BitmapDecoder.h"
#include "imageio/ColorProfile.h"
#include "imageio/ImageProperties.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumivale;
using lumivale::testing::readFile;
using lumivale::testing::writeFile;

namespace {

// The JPEG with `padding` bytes of application segments put before everything else, as cameras and
// editors put long maker notes, XMP and previews ahead of the frame header.
QByteArray padded(const QByteArray& jpeg, int padding) {
    QByteArray segments;
    while (padding > 0) {
        // The segment's length field has 16 bits and counts its own two bytes, so a payload may
        // not exceed 65533. 71680 bytes of padding become segments of 65000 and 6680, each with 4
        // more bytes of marker and length.
        const int payload = std::min(padding, 65000);
        segments += QByteArray("\xFF\xEF", 2) + char((payload + 2) >> 8) + char((payload + 2) & 0xFF);
        segments += QByteArray(payload, 'x');
        padding -= payload;
    }
    // The two-byte start marker has to stay first, so the segments go in right behind it.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// The JPEG with its Exif segment moved behind the frame header, with a comment of `comment` bytes
// before it, as some editors write their files.
QByteArray exifAfterFrame(const QByteArray& jpeg, int comment) {
    QByteArray exif, rest;
    int i = 2;
    // The walk stops at the start of scan, since the compressed data after it is not a chain of
    // segments with lengths.
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) != 0xDA) {
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        // The length leaves out the two marker bytes, hence the 2 added here and in the step to
        // the next segment.
        const QByteArray segment = jpeg.mid(i, 2 + length);
        if (uchar(jpeg[i + 1]) == 0xE1 && segment.mid(4, 4) == "Exif") exif = segment;
        else rest += segment;
        i += 2 + length;
    }
    const QByteArray com = QByteArray("\xFF\xFE", 2) + char((comment + 2) >> 8) + char((comment + 2) & 0xFF) +
                           QByteArray(comment, 'c');
    return jpeg.left(2) + rest + com + exif + jpeg.mid(i);
}

} // namespace

TEST(JpegCodec, FileInfoReadsOnlyTheHeadButFindsAFrameHeaderPastLongSegments) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source.jpg");
    const QByteArray icc = ColorProfile::displayP3Profile();
    ASSERT_TRUE(fixtures::writeJPEG(source, 64, 48, {.orientation = 6}, icc));
    const QByteArray jpeg = readFile(source);

    for (const int padding : {0, 60 << 10, 70 << 10, 300 << 10, 1200 << 10, 5 << 20}) {
        SCOPED_TRACE(padding);
        const QString path = writeFile(dir, QString("padded-%1.jpg").arg(padding), padded(jpeg, padding));
        const auto info = JpegCodec::readFileInfo(path);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 64);
        EXPECT_EQ(info->height, 48);
        EXPECT_EQ(info->components, 3);
        EXPECT_EQ(info->orientation, 6);
        EXPECT_EQ(info->icc, JpegCodec::readInfo(readFile(path))->icc);
        EXPECT_EQ(readImageProperties(path).value("Depth").toInt(), 8);
    }
}

TEST(JpegCodec, FileInfoFindsTheExifBehindTheFrameHeader) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(source, 64, 48, {.orientation = 6}));
    const QByteArray moved = exifAfterFrame(readFile(source), 65000);
    // These two checks guard the fixture itself: 65000 bytes of comment fall short of 65536, and
    // the tables and frame header ahead of it make up the rest.
    ASSERT_LT(moved.indexOf("\xFF\xC0"), moved.indexOf("Exif"));
    ASSERT_GT(moved.indexOf("Exif"), 64 << 10);
    const QString path = writeFile(dir, "exif-late.jpg", moved);

    const auto info = JpegCodec::readFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->orientation, 6);
    EXPECT_EQ(info->orientation, JpegCodec::readInfo(moved)->orientation);
    // The probe and the decode agree on the upright size.
    const auto probed = BitmapDecoder::probe(path);
    ASSERT_TRUE(probed);
    // Orientation 6 is a quarter turn, so the stored 64 x 48 stands upright as 48 x 64.
    EXPECT_EQ(probed->uprightWidth(), 48);
    EXPECT_EQ(probed->uprightHeight(), 64);
    const auto image = BitmapDecoder::decode(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 48);
    EXPECT_EQ(image->height(), 64);
}

TEST(JpegCodec, FileInfoRefusesWhatIsNoReadableJpeg) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(source, 64, 48));
    const QByteArray jpeg = readFile(source);
    // Segments take 65004 bytes each in the file, so the third spans offsets 130010 to 195014 and
    // the cut at 153600 lands inside it.
    const QByteArray longHead = padded(jpeg, 200 << 10);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"start only", jpeg.left(2)},
        {"cut inside a long segment", longHead.left(150 << 10)},
        {"cut before the frame", longHead.left(longHead.indexOf("\xFF\xC0"))},
        {"text", QByteArray(100 << 10, 'a')},
        {"scan before any frame", QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6) + QByteArray(200 << 10, '\0')},
        {"broken segment length", QByteArray("\xFF\xD8\xFF\xE1\x00\x01", 6) + jpeg.mid(2)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(JpegCodec::readFileInfo(writeFile(dir, QString("%1.jpg").arg(c.name), c.bytes))) << c.name;

    EXPECT_FALSE(JpegCodec::readFileInfo(dir.filePath("missing.jpg")));
    EXPECT_FALSE(JpegCodec::readFileInfo(dir.path()));
    // A pipe never delivers its end: the reader must not wait for it.
    const QString fifo = dir.filePath("pipe.jpg");
    // Nothing opens the pipe for writing, so a plain blocking open would hang the test instead of
    // failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(JpegCodec::readFileInfo(fifo));
}
