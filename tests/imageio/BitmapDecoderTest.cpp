/*
 * Runs the bitmap decoder over files written on the spot in seven encodings, and over damaged or
 * misleading ones. The parameterised tests take a Format, have its writer draw a known scene into
 * a temporary directory, decode it and compare size, corner colours and linear colour values with
 * what the scene should show. The single tests below build their input by hand, for cases the
 * fixture writers do not cover: headers with absurd sizes, a wrong file extension and CMYK
 * samples.
 */
#include "fixtures/FixtureImages.h"
#include "fixtures/ImageChecks.h"
#include "imageio/BitmapDecoder.h"
#include "imageio/ImageProperties.h"
#include "support/TestFiles.h"

#include <QFile>
#include <turbojpeg.h>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::fixtures;
using lumivale::testing::readFile;
using lumivale::testing::writeFile;

namespace {

// One row of the test matrix. The writer takes path, width, height, EXIF fields and an ICC
// profile, where an empty profile means that none is embedded.
struct Format {
    const char* name;
    const char* extension;
    float tolerance; // relative colour error allowed at the region centres
    std::function<bool(const QString&, int, int, const ExifFields&, const QByteArray&)> write;
};

// The lambdas bring writers with different parameter lists to one signature. The tolerances follow
// the coding: 0.15 for lossy JPEG and HEIC, 0.02 for 8-bit samples and 0.01 for 16-bit and float
// ones. The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and they must be unique.
const Format formats[] = {
    {"jpeg", "jpg", 0.15f, [](auto p, int w, int h, auto e, auto i) { return writeJPEG(p, w, h, e, i); }},
    {"png8", "png", 0.02f, [](auto p, int w, int h, auto e, auto i) { return writePNG(p, w, h, 8, e, i); }},
    {"png16", "png", 0.01f, [](auto p, int w, int h, auto e, auto i) { return writePNG(p, w, h, 16, e, i); }},
    {"tiff8", "tif", 0.02f, [](auto p, int w, int h, auto e, auto i) { return writeTIFF(p, w, h, SampleDepth::uint8, e, i); }},
    {"tiff16", "tif", 0.01f, [](auto p, int w, int h, auto e, auto i) { return writeTIFF(p, w, h, SampleDepth::uint16, e, i); }},
    {"tifffloat", "tif", 0.01f, [](auto p, int w, int h, auto e, auto i) { return writeTIFF(p, w, h, SampleDepth::float32, e, i); }},
    {"heic", "heic", 0.15f, [](auto p, int w, int h, auto e, auto i) { return writeHEIC(p, w, h, e, i); }},
};

class EveryFormat : public ::testing::TestWithParam<Format> {};

} // namespace

TEST_P(EveryFormat, DecodesUprightInEveryOrientation) {
    const Format& f = GetParam();
    QTemporaryDir dir;
    // The eight values that EXIF defines for orientation, covering the mirrored ones as well as
    // the plain turns.
    for (int orientation : {1, 2, 3, 4, 5, 6, 7, 8}) {
        ExifFields exif;
        exif.orientation = orientation;
        const QString path = dir.filePath(QString("o%1.%2").arg(orientation).arg(f.extension));
        ASSERT_TRUE(f.write(path, 64, 48, exif, {})) << f.name;
        const auto info = BitmapDecoder::probe(path);
        ASSERT_TRUE(info) << f.name << " " << orientation;
        // Orientations 5 to 8 swap the axes, so a file stored as 64 x 48 is 48 x 64 when upright.
        // Probe and decode must agree on that.
        const bool turned = orientation >= 5;
        EXPECT_EQ(info->uprightWidth(), turned ? 48 : 64) << f.name << " " << orientation;
        const auto image = BitmapDecoder::decode(path);
        ASSERT_TRUE(image) << f.name << " " << orientation;
        EXPECT_EQ(image->width(), turned ? 48 : 64);
        EXPECT_EQ(image->height(), turned ? 64 : 48);
        // The expected corners are the same for all eight values, so a tag that is ignored,
        // applied twice or turned the wrong way shows up as a different order.
        EXPECT_EQ(cornerRegions(*image), "red green blue grey") << f.name << " orientation " << orientation;
    }
}

TEST_P(EveryFormat, ColoursArriveInLinearLightWithOrWithoutAProfile) {
    const Format& f = GetParam();
    QTemporaryDir dir;
    // The scene is written once without a profile, to be read as sRGB, and once in a wide gamut.
    // Both must decode to the same linear colours. The profile's size goes into the file name,
    // which keeps the two files apart.
    for (const QByteArray& icc : {QByteArray(), wideGamutProfile()}) {
        const QString path = dir.filePath(QString("c%1.%2").arg(icc.size()).arg(f.extension));
        ASSERT_TRUE(f.write(path, 256, 192, {}, icc));
        const auto image = BitmapDecoder::decode(path);
        ASSERT_TRUE(image);
        for (double u : {topLeftU, rightU})
            for (double v : {topV, 0.5, bottomV}) {
                if (v == 0.5) u = 0.9; // the bright end of the grey ramp
                // The error is relative, so dark regions are held to the same proportion as bright
                // ones.
                EXPECT_LT(relativeError(colourAt(*image, u, v), u, v), f.tolerance)
                    << f.name << (icc.isEmpty() ? " sRGB" : " profiled") << " at " << u << "," << v << ": "
                    << colourAt(*image, u, v)[0] << " " << colourAt(*image, u, v)[1] << " " << colourAt(*image, u, v)[2];
            }
    }
}

TEST_P(EveryFormat, ScaledDecodeHitsTheLongSideAndNeverEnlarges) {
    const Format& f = GetParam();
    QTemporaryDir dir;
    ExifFields exif;
    // Turned on purpose: the limit applies to the upright picture. Stored as 300 x 200 it stands
    // 200 x 300, and a long side of 60 is a factor of 0.2, which gives 40 x 60.
    exif.orientation = 6;
    const QString path = dir.filePath(QString("s.%1").arg(f.extension));
    ASSERT_TRUE(f.write(path, 300, 200, exif, {}));
    const auto small = BitmapDecoder::decode(path, 60);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 40);
    EXPECT_EQ(small->height(), 60);
    EXPECT_EQ(cornerRegions(*small), "red green blue grey");
    // 480 is more than the long side of 300, so the full size comes back.
    const auto same = BitmapDecoder::decode(path, 480);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width(), 200);
    EXPECT_EQ(same->height(), 300);
}

TEST_P(EveryFormat, BrokenFilesFailCleanly) {
    const Format& f = GetParam();
    QTemporaryDir dir;
    const QString good = dir.filePath(QString("good.%1").arg(f.extension));
    ASSERT_TRUE(f.write(good, 80, 60, {}, {}));
    const QByteArray bytes = readFile(good);
    // Damage at different depths: no bytes at all, a bare beginning, data that stops early, and a
    // true beginning of 32 bytes followed by filler, which can get past a check of the signature.
    const QString cases[] = {
        writeFile(dir, QString("empty.%1").arg(f.extension), {}),
        writeFile(dir, QString("head.%1").arg(f.extension), bytes.left(16)),
        writeFile(dir, QString("third.%1").arg(f.extension), bytes.left(bytes.size() / 3)),
        writeFile(dir, QString("noise.%1").arg(f.extension), bytes.left(32) + QByteArray(4000, '\x33')),
    };
    for (const QString& path : cases) {
        // Either nothing, or a picture of the promised size: never a crash, a hang or a giant allocation.
        const auto image = BitmapDecoder::decode(path);
        if (image) {
            EXPECT_EQ(image->width(), 80) << path.toStdString();
            EXPECT_EQ(image->height(), 60) << path.toStdString();
        }
        // The properties reader meets the same damaged files and may find nothing, but it must not
        // throw.
        EXPECT_NO_THROW(readImageProperties(path));
    }
}

// The generator turns the format's name into the test's suffix, so a failure names the encoding
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

// The size has to be judged before memory is set aside for it: 60000 x 60000 is 3.6 billion
// pixels, or 57.6 GB at four floats each.
TEST(BitmapDecoder, HeadersClaimingAbsurdSizesAreRefused) {
    QTemporaryDir dir;
    // A JPEG whose frame header claims 60000 x 60000 pixels, followed by almost nothing.
    const QByteArray jpeg = QByteArray::fromHex("FFD8FFC0001108EA60EA6003012200021101031101"
                                                "FFDA000801010000003F00" "FFD9");
    // A PNG whose header claims 100000 x 100000 pixels.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000186A0000186A00802000000"
                                               "00000000");
    // A TIFF claiming 1,000,000 x 1,000,000 pixels.
    const QByteArray tiff = QByteArray::fromHex("49492A0008000000" "0300"
                                                "000104000100000040420F00"
                                                "010104000100000040420F00"
                                                "020103000100000008000000"
                                                "00000000");
    for (const auto& [name, bytes] : {std::pair{"big.jpg", jpeg}, std::pair{"big.png", png}, std::pair{"big.tif", tiff}}) {
        const QString path = writeFile(dir, name, bytes);
        // Probing refuses as well, so a caller that reads just the header is not handed such a
        // size.
        EXPECT_FALSE(BitmapDecoder::probe(path)) << name;
        EXPECT_FALSE(BitmapDecoder::decode(path)) << name;
        // Asking for a small result is no excuse, since the claimed source size is what counts.
        EXPECT_FALSE(BitmapDecoder::decode(path, 480)) << name;
    }
}

TEST(BitmapDecoder, ContentDecidesNotTheName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("really-a-jpeg.png");
    ASSERT_TRUE(writeJPEG(path, 40, 30));
    const auto info = BitmapDecoder::probe(path);
    ASSERT_TRUE(info);
    // The name says PNG, yet the format is reported from the bytes, and decoding follows the same
    // finding. Plain text under a JPEG name gives nothing.
    EXPECT_EQ(info->format, ImageFormat::jpeg);
    EXPECT_TRUE(BitmapDecoder::decode(path));
    EXPECT_FALSE(BitmapDecoder::decode(writeFile(dir, "words.jpg", "hello, this is text")));
}

TEST(BitmapDecoder, AdobeCmykJpegsComeOutInColour) {
    // Photoshop's convention: CMYK stored inverted (255 = no ink) under an Adobe marker.
    const int w = 16, h = 16;
    // 255 in all four samples is bare paper, so the lower half stays white.
    std::vector<unsigned char> cmyk(std::size_t(w) * h * 4, 255);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x) cmyk[(std::size_t(y) * w + x) * 4 + 0] = 0; // full cyan ink on top
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 TurboJPEG allocates the output itself, which is why tjFree has
    // to release it. Chroma is kept at full resolution, and the edge between the halves lies at
    // row 8, on a block border, so neither colour bleeds into the other.
    ASSERT_EQ(tjCompress2(handle, cmyk.data(), w, w * 4, h, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    QTemporaryDir dir;
    // The bytes are copied and written out before the buffer is freed below.
    const QString path = writeFile(dir, "cmyk.jpg", QByteArray(reinterpret_cast<const char*>(jpeg), int(size)));
    tjFree(jpeg);
    tjDestroy(handle);
    const auto image = BitmapDecoder::decode(path);
    ASSERT_TRUE(image);
    const auto top = colourAt(*image, 0.5, 0.2), bottom = colourAt(*image, 0.5, 0.8);
    // Cyan ink absorbs red and leaves green and blue. If the inversion were missed, the colours
    // would come out wrong in both halves.
    EXPECT_LT(top[0], 0.1f);
    EXPECT_GT(top[1], 0.8f);
    EXPECT_GT(top[2], 0.8f);
    for (float c : bottom) EXPECT_GT(c, 0.9f);
}
