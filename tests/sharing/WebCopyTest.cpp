/*
 * Checks WebCopy::write, which makes a reduced JPEG of a picture file, by writing synthetic
 * sources into a temporary folder and reading the copies back. writeSource encodes a picture from
 * detailed, WebCopy writes its copy, and then BitmapDecoder::probe gives the size and codesOf the
 * sRGB bytes to compare. The first test holds the copy against one made through Thumbnailer at the
 * same long side and quality; the others cover EXIF rotation and input that must be refused
 * without leaving a file behind.
 */
#include "imageio/BitmapDecoder.h"
#include "imageio/ColorProfile.h"
#include "imageio/JpegCodec.h"
#include "render/Thumbnailer.h"
#include "sharing/WebCopy.h"
#include "support/TestImages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace lumivale;

namespace {

// Gradients under fine lines and a hard-edged disc: detail that shows a resampling or colour fault.
Image detailed(int width, int height) {
    return lumivale::testing::opaqueImage(width, height, [&](int x, int y, int c) {
        // The disc is centred at 60% of the width and 40% of the height. Its radius is 0.2 of the
        // width, since 0.04 is 0.2 squared; at 1600 wide that is 320 pixels.
        const double dx = x - width * 0.6, dy = y - height * 0.4;
        if (dx * dx + dy * dy < 0.04 * width * width) return c == 0 ? 0.9f : 0.05f;
        // Dark slanted lines, two pixels wide in each 23 along a row and shifted by two pixels per
        // row, so a band that is sampled from the wrong row shows up as a large difference.
        if ((x + 2 * y) % 23 < 2) return 0.02f;
        return float(0.05 + 0.9 * (c == 0 ? double(x) / width : c == 1 ? double(y) / height : double(x + y) / (width + height)));
    });
}

// A JPEG of the picture; with an orientation, an EXIF block that holds it.
void writeSource(const QString& path, const Image& image, int orientation = 1) {
    JpegCodec::WriteOptions options;
    options.quality = 0.92;
    if (orientation != 1) {
        // Little-endian TIFF header and one IFD entry: Orientation (0x0112), SHORT, 1.
        const unsigned char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                      (unsigned char)orientation, 0, 0, 0, 0, 0, 0, 0};
        // The block is 26 bytes: 8 of header, 2 for the entry count, 12 for the entry and 4 zero
        // bytes that say no further directory follows. The length has to be given, because the
        // data holds zero bytes and would otherwise be cut at the first one.
        options.exif = QByteArray(reinterpret_cast<const char*>(tiff), sizeof tiff);
    }
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    // ASSERT macros return from the enclosing function without a value, so this helper has to stay
    // void.
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(JpegCodec::write(file, image, options));
    // Closing flushes the buffered bytes; the callers read the file by its path straight
    // afterwards.
    std::fclose(file);
}

// Decodes a file to sRGB, three bytes per pixel. A file that does not decode gives an empty
// vector, so a caller must check for that before comparing: two failed decodes would otherwise
// count as equal.
std::vector<std::uint8_t> codesOf(const QString& path) {
    const std::optional<Image> image = BitmapDecoder::decode(path, 0);
    if (!image) return {};
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<std::uint8_t> codes(std::size_t(image->width()) * image->height() * 3);
    ColorProfile::toSrgb8(*image, 0, image->height(), codes.data());
    return codes;
}

} // namespace

// The banded copy against the whole-picture one it replaces: the same size and, pixel for pixel, the
// same colours but for JPEG's own rounding.
TEST(WebCopy, MatchesTheWholePictureCopy) {
    struct Case {
        int width, height, longSide;
    };
    const Case cases[] = {
        {1600, 1100, 700}, // decoded at half size, then resampled
        {700, 1000, 500},  // portrait, resampled only
        {300, 200, 500},   // already smaller: never enlarged
        {2400, 300, 256},  // a great reduction
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QString source = dir.filePath(QStringLiteral("source.jpg"));
        writeSource(source, detailed(c.width, c.height));
        const QString banded = dir.filePath(QStringLiteral("banded.jpg")), whole = dir.filePath(QStringLiteral("whole.jpg"));
        ASSERT_TRUE(WebCopy::write(source, banded, c.longSide, 0.86));
        const std::optional<Image> reference = Thumbnailer::downsampledImage(source, c.longSide, true);
        ASSERT_TRUE(reference && Thumbnailer::writeJPEG(*reference, whole, 0.86));

        const auto bandedInfo = BitmapDecoder::probe(banded), wholeInfo = BitmapDecoder::probe(whole);
        ASSERT_TRUE(bandedInfo && wholeInfo);
        EXPECT_EQ(bandedInfo->width, wholeInfo->width);
        EXPECT_EQ(bandedInfo->height, wholeInfo->height);
        // The long side is the requested one unless the source is already smaller: 1600 by 1100 at
        // 700 gives 700, while 300 by 200 at 500 stays at 300.
        EXPECT_EQ(std::max(bandedInfo->width, bandedInfo->height), std::min(c.longSide, std::max(c.width, c.height)));
        const auto a = codesOf(banded), b = codesOf(whole);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        double sum = 0;
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            sum += d;
            worst = std::max(worst, d);
        }
        // The mean difference allows about one code in fifty to be off by one. The limit on the
        // worst code below catches a small local fault, such as a seam between bands, that the
        // mean would hide.
        EXPECT_LT(sum / double(a.size()), 0.02);
        EXPECT_LE(worst, 2);
    }
}

TEST(WebCopy, ATurnedPictureComesOutUpright) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("turned.jpg")), copy = dir.filePath(QStringLiteral("copy.jpg"));
    // Orientation 6 means the stored picture must be turned a quarter to be upright. The stored
    // 800 by 600 becomes 600 by 800, and at a long side of 400 that is 300 by 400; a copy that
    // ignored the tag would come out as 400 by 300.
    writeSource(source, detailed(800, 600), 6);
    ASSERT_TRUE(WebCopy::write(source, copy, 400, 0.86));
    const auto info = BitmapDecoder::probe(copy);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 300);
    EXPECT_EQ(info->height, 400);
}

TEST(WebCopy, UnreadableSourcesWriteNothing) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    const QString text = dir.filePath(QStringLiteral("text.jpg"));
    QFile(empty).open(QIODevice::WriteOnly);
    {
        // The inner scope closes the file, so its text is on disk before WebCopy reads it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    for (const QString& source : {missing, empty, text}) {
        EXPECT_FALSE(WebCopy::write(source, copy, 400, 0.86)) << source.toStdString();
        EXPECT_FALSE(QFile::exists(copy));
    }
    writeSource(dir.filePath(QStringLiteral("fine.jpg")), detailed(64, 48));
    // A long side of 0 is refused too. The source here is a valid picture, so the refusal can come
    // from the size alone.
    EXPECT_FALSE(WebCopy::write(dir.filePath(QStringLiteral("fine.jpg")), copy, 0, 0.86));
    EXPECT_FALSE(QFile::exists(copy));
}
