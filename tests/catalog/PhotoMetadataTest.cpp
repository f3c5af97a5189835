/*
 * Checks how image properties become a photo's size, capture date, camera, lens and position. Most
 * tests hand fromProperties a map built in memory, with nested maps such as {Exif}, {TIFF} and
 * {GPS}, which makes wrong types and missing keys easy to try. Two further tests write small JPEG
 * files and go through read, so that decoding the file is covered as well. Throughout, an unusable
 * value counts as missing and does not raise an error.
 */
#include "CatalogTestSupport.h"
#include "fixtures/FixtureImages.h"
#include "catalog/PhotoLocation.h"
#include "catalog/PhotoMetadata.h"
#include "support/TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Takes QVariants so that a case can pass text or a double in place of an integer. Without an
// orientation the key is left out altogether.
QVariantMap sized(QVariant width, QVariant height, QVariant orientation = {}) {
    QVariantMap map{{"PixelWidth", width}, {"PixelHeight", height}};
    if (orientation.isValid()) map.insert("Orientation", orientation);
    return map;
}

QVariantMap gps(QVariantMap fields) { return QVariantMap{{"{GPS}", fields}}; }

} // namespace

TEST(PhotoMetadata, PixelSizeIsTheUprightSize) {
    // Orientation 6 swaps width and height, 1 and 3 do not, and the out-of-range 9 swaps as well.
    // An orientation given as text is ignored. A width given as text counts as 0, while the double
    // 4000.0 is accepted.
    const struct {
        QVariantMap properties;
        qint64 width, height;
    } cases[] = {
        {sized(6000, 4000, 6), 4000, 6000}, {sized(6000, 4000, 1), 6000, 4000}, {sized(6000, 4000, 3), 6000, 4000},
        {sized(6000, 4000, 9), 4000, 6000}, {sized(6000, 4000), 6000, 4000},    {QVariantMap{{"Orientation", 6}}, 0, 0},
        {sized("6000", 4000.0), 0, 4000},   {sized(6000, 4000, "8"), 6000, 4000},
    };
    for (const auto& c : cases) {
        const PhotoMetadata metadata = PhotoMetadata::fromProperties(c.properties);
        EXPECT_EQ(metadata.width, c.width);
        EXPECT_EQ(metadata.height, c.height);
    }
}

TEST(PhotoMetadata, CaptureDateIsReadInTheComputersTimeZone) {
    TimeZone zone("Etc/GMT-2"); // POSIX sign: two hours east of UTC
    const auto date = [](const char* text) {
        return PhotoMetadata::fromProperties({{"{Exif}", QVariantMap{{"DateTimeOriginal", text}}}}).captureDate;
    };
    // 18:05:09 two hours east of UTC is 16:05:09 UTC.
    EXPECT_EQ(date("2023:07:14 18:05:09"), utc(2023, 7, 14, 16, 5, 9));
    // The format is strict. Rejected in turn are dashes in the date, a missing time, a blank
    // placeholder, 30 February and a number instead of text.
    EXPECT_FALSE(date("2023-07-14 18:05:09"));
    EXPECT_FALSE(date("2023:07:14"));
    EXPECT_FALSE(date("    :  :     :  :  "));
    EXPECT_FALSE(date("2023:02:30 10:00:00"));
    EXPECT_FALSE(PhotoMetadata::fromProperties({{"{Exif}", QVariantMap{{"DateTimeOriginal", 20230714}}}}).captureDate);
}

TEST(PhotoMetadata, CameraAndLensAreTrimmedButKept) {
    const PhotoMetadata a = PhotoMetadata::fromProperties(
        {{"{TIFF}", QVariantMap{{"Model", "EOS R5 "}, {"Make", "Canon"}}}, {"{Exif}", QVariantMap{{"LensModel", "\tRF 50mm"}}}});
    EXPECT_EQ(a.camera, QString("EOS R5"));
    EXPECT_EQ(a.lens, QString("RF 50mm"));
    const PhotoMetadata b = PhotoMetadata::fromProperties({{"{TIFF}", QVariantMap{{"Model", "   "}}}});
    // A model of nothing but spaces gives an empty camera text, which is different from the
    // missing lens below.
    EXPECT_EQ(b.camera, QString(""));
    EXPECT_FALSE(b.lens);
    EXPECT_FALSE(b.captureDate);
    // Values of the wrong type, whether a whole group or a single field, leave the result equal to
    // an empty one.
    const PhotoMetadata c = PhotoMetadata::fromProperties({{"{TIFF}", "not a dictionary"}, {"{Exif}", QVariantMap{{"LensModel", 5}}}});
    EXPECT_EQ(c, PhotoMetadata{});
}

TEST(PhotoMetadata, ReadsRealFilesAndNeverFails) {
    Scratch scratch;
    fixtures::ExifFields exif;
    exif.dateTimeOriginal = "2022:03:04 05:06:07";
    exif.orientation = 8;
    exif.model = "Fixture Cam";
    exif.lens = "Fixture Lens";
    const QString path = scratch.path("a.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(path, 40, 20, exif));
    const PhotoMetadata metadata = PhotoMetadata::read(path);
    // The file is written 40 by 20; orientation 8 turns it upright to 20 by 40.
    EXPECT_EQ(metadata.width, 20);
    EXPECT_EQ(metadata.height, 40);
    EXPECT_EQ(metadata.camera, QString("Fixture Cam"));
    EXPECT_EQ(metadata.lens, QString("Fixture Lens"));
    // The expected date is built from local time, so the test holds in whatever time zone it runs.
    EXPECT_EQ(metadata.captureDate, QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toUTC());

    const QByteArray whole = readFile(path);
    ASSERT_TRUE(writeFile(scratch.path("truncated.jpg"), whole.left(whole.size() / 3)));
    // No result is asserted, because a third of the file may or may not still contain the
    // metadata.
    PhotoMetadata::read(scratch.path("truncated.jpg")); // whatever it finds, it returns
    ASSERT_TRUE(writeFile(scratch.path("empty.jpg"), ""));
    ASSERT_TRUE(writeFile(scratch.path("text.jpg"), "hello"));
    for (const char* name : {"empty.jpg", "text.jpg", "missing.jpg"}) {
        EXPECT_EQ(PhotoMetadata::read(scratch.path(name)), PhotoMetadata{}) << name;
        EXPECT_FALSE(PhotoLocation::read(scratch.path(name))) << name;
    }
}

TEST(PhotoLocation, SignsFollowTheReferences) {
    using Position = std::optional<std::pair<double, double>>;
    // S and W make the value negative rather than flip it, so -33.9 with S stays -33.9. Lowercase
    // references have no effect. Exactly 0, 0 counts as no position, though a single zero is fine.
    // The limits 90 and 180 are themselves valid, and a missing, textual or NaN coordinate gives
    // no position.
    const struct {
        QVariantMap properties;
        Position expected;
    } cases[] = {
        {gps({{"Latitude", 48.8566}, {"LatitudeRef", "N"}, {"Longitude", 2.3522}, {"LongitudeRef", "E"}}),
         std::pair{48.8566, 2.3522}},
        {gps({{"Latitude", 48.8566}, {"LatitudeRef", "S"}, {"Longitude", 2.3522}, {"LongitudeRef", "W"}}),
         std::pair{-48.8566, -2.3522}},
        {gps({{"Latitude", -33.9}, {"LatitudeRef", "S"}, {"Longitude", 18.4}}), std::pair{-33.9, 18.4}},
        {gps({{"Latitude", 33.9}, {"LatitudeRef", "s"}, {"Longitude", 18.4}, {"LongitudeRef", "w"}}), std::pair{33.9, 18.4}},
        {gps({{"Latitude", 0.0}, {"Longitude", 0.0}}), std::nullopt},
        {gps({{"Latitude", 0.0}, {"Longitude", 10.0}}), std::pair{0.0, 10.0}},
        {gps({{"Latitude", 90.0}, {"Longitude", 180.0}}), std::pair{90.0, 180.0}},
        {gps({{"Latitude", 90.5}, {"Longitude", 10.0}}), std::nullopt},
        {gps({{"Latitude", 10.0}, {"Longitude", -180.5}}), std::nullopt},
        {gps({{"Latitude", 10.0}}), std::nullopt},
        {gps({{"Latitude", "10"}, {"Longitude", 10.0}}), std::nullopt},
        {gps({{"Latitude", std::nan("")}, {"Longitude", 10.0}}), std::nullopt},
        {QVariantMap{{"{GPS}", "nope"}}, std::nullopt},
        {QVariantMap{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PhotoLocation::fromProperties(c.properties), c.expected);
}

TEST(PhotoLocation, ReadsTheGpsOfARealFile) {
    Scratch scratch;
    fixtures::ExifFields exif;
    exif.latitude = -33.8568;
    exif.longitude = 151.2153;
    ASSERT_TRUE(fixtures::writeJPEG(scratch.path("gps.jpg"), 8, 8, exif));
    const auto position = PhotoLocation::read(scratch.path("gps.jpg"));
    ASSERT_TRUE(position);
    // EXIF keeps coordinates as fractions of degrees, minutes and seconds, so the values are
    // compared with a small tolerance.
    EXPECT_NEAR(position->first, -33.8568, 1e-5);
    EXPECT_NEAR(position->second, 151.2153, 1e-5);
    ASSERT_TRUE(fixtures::writeJPEG(scratch.path("none.jpg"), 8, 8, {}));
    EXPECT_FALSE(PhotoLocation::read(scratch.path("none.jpg")));
}
