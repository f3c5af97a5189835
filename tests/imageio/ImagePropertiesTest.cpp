/*
 * Checks the map of properties read from a picture file against files written with known values.
 * Each test writes its own files into a temporary directory, reads them back through one function
 * and looks at the top-level entries and the nested dictionaries named in braces. The formats
 * share one set of metadata and one checking function, so a difference between readers shows as a
 * failure naming the format. Other tests cover files without metadata, broken files, raw files and
 * pixel formats.
 */
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/ImageProperties.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using lumivale::testing::readFile;
using lumivale::testing::writeFile;

TEST(ImageProperties, JpegCarriesSizeOrientationExifAndGps) {
    QTemporaryDir dir;
    fixtures::ExifFields exif;
    exif.dateTimeOriginal = "2023:07:14 18:05:09";
    exif.orientation = 6;
    exif.make = "Lumix";
    exif.model = "DC-G9 ";
    exif.lens = "LEICA 12-60";
    exif.latitude = 48.8566;
    exif.longitude = 2.3522;
    exif.iso = 400;
    exif.exposureTime = 1.0 / 250;
    exif.fNumber = 2.8;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(path, 60, 40, exif));

    const QVariantMap p = readImageProperties(path);
    // Orientation 6 is a quarter turn, yet the size stays as stored, 60 x 40; turning it is left
    // to the caller.
    EXPECT_EQ(p.value("PixelWidth").toInt(), 60);
    EXPECT_EQ(p.value("PixelHeight").toInt(), 40);
    EXPECT_EQ(p.value("Orientation").toInt(), 6);
    const QVariantMap tiff = p.value("{TIFF}").toMap();
    EXPECT_EQ(tiff.value("Make").toString(), "Lumix");
    // The trailing space has to survive.
    EXPECT_EQ(tiff.value("Model").toString(), "DC-G9 "); // trimming is the reader's business
    // The same orientation is offered at the top level and in the TIFF dictionary, and the two
    // have to agree.
    EXPECT_EQ(tiff.value("Orientation").toInt(), 6);
    const QVariantMap e = p.value("{Exif}").toMap();
    EXPECT_EQ(e.value("DateTimeOriginal").toString(), "2023:07:14 18:05:09");
    EXPECT_EQ(e.value("LensModel").toString(), "LEICA 12-60");
    // The ISO comes as a list even for a single value, so a caller has to take its first element.
    EXPECT_EQ(e.value("ISOSpeedRatings").toList(), QVariantList{400});
    EXPECT_NEAR(e.value("ExposureTime").toDouble(), 0.004, 1e-9);
    EXPECT_NEAR(e.value("FNumber").toDouble(), 2.8, 1e-9);
    const QVariantMap gps = p.value("{GPS}").toMap();
    // Exif stores degrees as fractions, so the position comes back rounded and is compared within
    // a millionth of a degree.
    EXPECT_NEAR(gps.value("Latitude").toDouble(), 48.8566, 1e-6);
    EXPECT_EQ(gps.value("LatitudeRef").toString(), "N");
    EXPECT_NEAR(gps.value("Longitude").toDouble(), 2.3522, 1e-6);
    EXPECT_EQ(gps.value("LongitudeRef").toString(), "E");
}

TEST(ImageProperties, SouthernAndWesternPositionsKeepUnsignedDegreesWithReferences) {
    QTemporaryDir dir;
    fixtures::ExifFields exif;
    exif.latitude = -33.9;
    exif.longitude = -70.65;
    const QString path = dir.filePath("b.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(path, 16, 16, exif));
    const QVariantMap gps = readImageProperties(path).value("{GPS}").toMap();
    // The sign moves into the reference: -33.9 becomes 33.9 with S. A caller that ignores the
    // reference lands in the wrong hemisphere.
    EXPECT_NEAR(gps.value("Latitude").toDouble(), 33.9, 1e-6);
    EXPECT_EQ(gps.value("LatitudeRef").toString(), "S");
    EXPECT_NEAR(gps.value("Longitude").toDouble(), 70.65, 1e-6);
    EXPECT_EQ(gps.value("LongitudeRef").toString(), "W");
}

TEST(ImageProperties, PlainJpegHasSizeButNoDictionaries) {
    QTemporaryDir dir;
    // The upper-case extension also checks that the type is recognised whatever the case of the
    // name.
    const QString path = dir.filePath("plain.JPG");
    ASSERT_TRUE(fixtures::writeJPEG(path, 33, 21));
    const QVariantMap p = readImageProperties(path);
    EXPECT_EQ(p.value("PixelWidth").toInt(), 33);
    EXPECT_EQ(p.value("PixelHeight").toInt(), 21);
    // A missing orientation is left out and not reported as 1, so a caller can tell the two apart.
    EXPECT_FALSE(p.contains("Orientation"));
    EXPECT_FALSE(p.contains("{Exif}"));
    EXPECT_FALSE(p.contains("{GPS}"));
}

TEST(ImageProperties, EmbeddedProfileIsNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("icc.jpg");
    // The empty fields leave the colour profile as the only extra the test adds.
    ASSERT_TRUE(fixtures::writeJPEG(path, 16, 16, {}, fixtures::wideGamutProfile()));
    EXPECT_EQ(readImageProperties(path).value("ProfileName").toString(), "Wide Test RGB");
}

TEST(ImageProperties, BrokenFilesGiveNothingAndNeverThrow) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.jpg");
    fixtures::ExifFields exif;
    exif.make = "Make";
    ASSERT_TRUE(fixtures::writeJPEG(good, 64, 48, exif));
    const QByteArray bytes = readFile(good);

    // The cases run from no file at all, through an empty one and a cut-off signature, to a TIFF
    // header whose directory offset is 2,147,483,647 in a file of 72 bytes.
    const QString cases[] = {
        dir.filePath("missing.jpg"),
        writeFile(dir, "empty.jpg", {}),
        writeFile(dir, "text.jpg", "just some words, not a picture\n"),
        writeFile(dir, "head.jpg", bytes.left(3)),
        writeFile(dir, "garbage.nef", QByteArray(4096, '\x5a')),
        writeFile(dir, "tiffheader.tif", QByteArray("II*\0\xff\xff\xff\x7f", 8) + QByteArray(64, '\0')),
    };
    for (const QString& path : cases) {
        // Declared outside the macro so that the result can still be examined after the call.
        QVariantMap p;
        EXPECT_NO_THROW(p = readImageProperties(path)) << path.toStdString();
        EXPECT_FALSE(p.contains("{Exif}")) << path.toStdString();
        // A missing entry converts to 0, so both no width and a width of 0 pass.
        EXPECT_FALSE(p.value("PixelWidth").toInt() > 0) << path.toStdString();
    }
    // A truncated file keeps whatever its header still tells.
    const QString cut = writeFile(dir, "cut.jpg", bytes.left(bytes.size() / 2));
    // Only the absence of an exception is checked, since what survives depends on where the cut
    // falls.
    EXPECT_NO_THROW(readImageProperties(cut));
}

namespace {

// A southern latitude with an eastern longitude covers a negative and a positive sign at once.
// Orientation 8 is a quarter turn, so a reader that swaps the sides gives a different size.
fixtures::ExifFields everyField() {
    fixtures::ExifFields exif;
    exif.dateTimeOriginal = "2022:12:24 08:15:00";
    exif.orientation = 8;
    exif.make = "Maker";
    exif.model = "Model X";
    exif.lens = "Prime 50";
    exif.latitude = -12.5;
    exif.longitude = 130.25;
    exif.iso = 200;
    return exif;
}

// Expects the values of everyField in a picture stored as 40 x 30. The flag is for formats that
// turn the picture themselves: there the size has to be 30 x 40 and the orientation absent, or a
// caller would turn it twice.
void expectEveryField(const QVariantMap& p, const char* name, bool containerOrientation = false) {
    if (containerOrientation) {
        // HEIF turns and mirrors through its container: the size is upright and no orientation is left.
        EXPECT_EQ(p.value("PixelWidth").toInt(), 30) << name;
        EXPECT_EQ(p.value("PixelHeight").toInt(), 40) << name;
        EXPECT_FALSE(p.contains("Orientation")) << name;
    } else {
        EXPECT_EQ(p.value("PixelWidth").toInt(), 40) << name;
        EXPECT_EQ(p.value("PixelHeight").toInt(), 30) << name;
        EXPECT_EQ(p.value("Orientation").toInt(), 8) << name;
    }
    // A missing dictionary becomes an empty map, so the checks below fail with the format's name
    // and nothing crashes.
    const QVariantMap exif = p.value("{Exif}").toMap(), tiff = p.value("{TIFF}").toMap(),
                      gps = p.value("{GPS}").toMap();
    EXPECT_EQ(exif.value("DateTimeOriginal").toString(), "2022:12:24 08:15:00") << name;
    EXPECT_EQ(exif.value("LensModel").toString(), "Prime 50") << name;
    EXPECT_EQ(exif.value("ISOSpeedRatings").toList(), QVariantList{200}) << name;
    EXPECT_EQ(tiff.value("Model").toString(), "Model X") << name;
    EXPECT_NEAR(gps.value("Latitude").toDouble(), 12.5, 1e-6) << name;
    EXPECT_EQ(gps.value("LatitudeRef").toString(), "S") << name;
    EXPECT_NEAR(gps.value("Longitude").toDouble(), 130.25, 1e-6) << name;
    EXPECT_EQ(gps.value("LongitudeRef").toString(), "E") << name;
}

} // namespace

TEST(ImageProperties, EveryFormatCarriesItsMetadata) {
    QTemporaryDir dir;
    const auto exif = everyField();
    const QString png = dir.filePath("a.png"), tiff = dir.filePath("a.tif"), heic = dir.filePath("a.heic"),
                  jpeg = dir.filePath("a.jpg");
    ASSERT_TRUE(fixtures::writePNG(png, 40, 30, 16, exif));
    ASSERT_TRUE(fixtures::writeTIFF(tiff, 40, 30, fixtures::SampleDepth::uint16, exif));
    ASSERT_TRUE(fixtures::writeHEIC(heic, 40, 30, exif));
    ASSERT_TRUE(fixtures::writeJPEG(jpeg, 40, 30, exif));
    expectEveryField(readImageProperties(jpeg), "jpeg");
    expectEveryField(readImageProperties(png), "png");
    expectEveryField(readImageProperties(tiff), "tiff");
    // The only format here whose orientation is already applied to the size.
    expectEveryField(readImageProperties(heic), "heic", true);
}

TEST(ImageProperties, RawFilesTakeSizeAndOrientationFromTheDecoder) {
    QTemporaryDir dir;
    fixtures::DngOptions o;
    o.width = 120;
    o.height = 80;
    o.exif = everyField();
    // Set after the shared fields are copied, as the copy would bring back their 8.
    o.exif.orientation = 6;
    // The preview is smaller than the 120 x 80 picture, so a size taken from it by mistake would
    // fail below.
    o.previewLongSide = 64;
    const QString path = dir.filePath("a.dng");
    ASSERT_TRUE(fixtures::writeDNG(path, o));
    const QVariantMap p = readImageProperties(path);
    EXPECT_EQ(p.value("PixelWidth").toInt(), 120);
    EXPECT_EQ(p.value("PixelHeight").toInt(), 80);
    EXPECT_EQ(p.value("Orientation").toInt(), 6);
    // Has to match the top-level value, like for the other formats.
    EXPECT_EQ(p.value("{TIFF}").toMap().value("Orientation").toInt(), 6);
    EXPECT_EQ(p.value("{Exif}").toMap().value("DateTimeOriginal").toString(), "2022:12:24 08:15:00");
    EXPECT_EQ(p.value("{Exif}").toMap().value("LensModel").toString(), "Prime 50");
    EXPECT_EQ(p.value("{GPS}").toMap().value("LatitudeRef").toString(), "S");
}

TEST(ImageProperties, PixelFormatOfEachFile) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("a.jpg"), png = dir.filePath("a.png"), tiff = dir.filePath("a.tif");
    ASSERT_TRUE(fixtures::writeJPEG(jpeg, 8, 8));
    ASSERT_TRUE(fixtures::writePNG(png, 8, 8, 16));
    ASSERT_TRUE(fixtures::writeTIFF(tiff, 8, 8, fixtures::SampleDepth::float32));
    const QVariantMap j = readImageProperties(jpeg), p = readImageProperties(png), t = readImageProperties(tiff);
    // Depth is in bits per channel: 8, 16 and 32 for the three files.
    EXPECT_EQ(j.value("Depth").toInt(), 8);
    EXPECT_EQ(j.value("ColorModel").toString(), "RGB");
    EXPECT_EQ(p.value("Depth").toInt(), 16);
    EXPECT_EQ(t.value("Depth").toInt(), 32);
    // A depth of 32 alone does not tell floating point from whole numbers, hence the separate
    // flag.
    EXPECT_TRUE(t.value("IsFloat").toBool());
}
